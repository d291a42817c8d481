// The map settings component's interface ("kestu_map_sysconfig_engine",
// instance "kestu_map_sysconfig_0"): typed settings under string keys. Every
// operation answers 1 on success; the defaults here answer 0 (no store).
#pragma once

#include "map/engine/dev/inc/vi/vos/VCom.h"

namespace _kestu_framework {

#define KESTU_MAP_SYSCONFIG_INSTANCE "kestu_map_sysconfig_0"
#define KESTU_MAP_SYSCONFIG_ENGINE "kestu_map_sysconfig_engine"

class IVSysConfigInterface : public IVInterface {
 public:
  virtual int Init(const CVString& folder, const CVString& name, const CVString& mode, int memoryEntries,
                   int fileEntries, int fileBytes, const CVString& oldSettingsPath) {
    return 0;
  }
  virtual int SetInt(const CVString& key, int value) { return 0; }
  virtual int SetUInt(const CVString& key, unsigned int value) { return 0; }
  virtual int SetString(const CVString& key, const CVString& value) { return 0; }
  virtual int SetShort(const CVString& key, short value) { return 0; }
  virtual int SetFloat(const CVString& key, float value) { return 0; }
  virtual int SetDouble(const CVString& key, double value) { return 0; }
  virtual int SetData(const CVString& key, const void* data, int length) { return 0; }
  virtual int GetInt(const CVString& key, int& value) { return 0; }
  virtual int GetUInt(const CVString& key, unsigned int& value) { return 0; }
  virtual int GetString(const CVString& key, CVString& value) { return 0; }
  virtual int GetShort(const CVString& key, short& value) { return 0; }
  virtual int GetFloat(const CVString& key, float& value) { return 0; }
  virtual int GetDouble(const CVString& key, double& value) { return 0; }
  // *data comes from the engine allocator (the caller frees it).
  virtual int GetData(const CVString& key, void** data, int* length) { return 0; }
  virtual int ResetDefaults() { return 0; }
  virtual int Save() { return 0; }
};

}  // namespace _kestu_framework
