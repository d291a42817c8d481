// The map's persistent settings: typed values under string keys in a SQLite
// key/value store, one lock around every store operation, replace-on-write
// and a table of defaults. Init takes over an older settings file once (a
// 316-byte binary record or a JSON object) and deletes it. The session token
// "accountksuss" of an old file goes to the keychain only. One instance per
// process (GetInstance); thread-safe.
#pragma once

#include "map/engine/dev/inc/vi/vos/VMutex.h"
#include "map/engine/dev/src/app/map/geom/VSysConfigInterface.h"
#include "map/engine/dev/src/app/map/data/storage/VDataStorage.h"

namespace _kestu_framework {

// Keychain service of the settings' session token.
#define KESTU_MAP_SYSCONFIG_KEYCHAIN_SERVICE "kestu_map_sysconfig"

class CVSysConfig : public IVSysConfigInterface {
 public:
  static CVSysConfig* GetInstance();

  unsigned int QueryInterface(const CVString& name, void** out) override;
  int Release() override;
  int AddRef() override;
  int Init(const CVString& folder, const CVString& name, const CVString& mode, int memoryEntries, int fileEntries,
           int fileBytes, const CVString& oldSettingsPath) override;
  int SetInt(const CVString& key, int value) override;
  int SetUInt(const CVString& key, unsigned int value) override;
  int SetString(const CVString& key, const CVString& value) override;
  int SetShort(const CVString& key, short value) override;
  int SetFloat(const CVString& key, float value) override;
  int SetDouble(const CVString& key, double value) override;
  int SetData(const CVString& key, const void* data, int length) override;
  int GetInt(const CVString& key, int& value) override;
  int GetUInt(const CVString& key, unsigned int& value) override;
  int GetString(const CVString& key, CVString& value) override;
  int GetShort(const CVString& key, short& value) override;
  int GetFloat(const CVString& key, float& value) override;
  int GetDouble(const CVString& key, double& value) override;
  int GetData(const CVString& key, void** data, int* length) override;
  int ResetDefaults() override;
  int Save() override;

  // Number of rows of the store (for checks).
  int GetCount();

  CVSysConfig();
  ~CVSysConfig() override;

 private:
  template <class F>
  int Put(const CVString& key, F put);
  void TakeOver(const CVString& path);
  void TakeOverBinary(const unsigned char* record);
  bool TakeOverJson(const char* text);

  IVDataStorageInterface* m_pStore = nullptr;
  bool m_bOpen = false;
  _kestu_vi::CVMutex m_lock;
  CVComRefCount m_ref;
};

// Registry factory: the process-wide instance.
unsigned int CreateSysConfigInstance(const CVString& name, void** out);

}  // namespace _kestu_framework
