// The process-wide common memory cache: the device and installation facts
// that every map request carries, as the common URL parameter string, as a
// bundle and as the signed device-information text. One instance per
// process, made through the registry as "kestu_base_commonmemcache_interface".
// Every operation holds the cache's recursive lock. Thread-safe.
#pragma once

#include "map/engine/dev/inc/vi/vos/VBundle.h"
#include "map/engine/dev/inc/vi/vos/VCom.h"
#include "map/engine/dev/inc/vi/vos/VMutex.h"
#include "map/engine/dev/inc/vi/vos/VString.h"

namespace _kestu_framework {

using _kestu_vi::CVBundle;

#define KESTU_COMMONMEMCACHE_INTERFACE "kestu_base_commonmemcache_interface"
#define KESTU_COMMONMEMCACHE_INSTANCE "kestu_base_commonmemcache_0"

class IVCommonMemCacheInterface : public IVInterface {
 public:
  virtual int Init(const CVBundle& facts) = 0;
  virtual int SetInt(const CVString& key, int value) = 0;
  virtual int SetUInt(const CVString& key, unsigned int value) = 0;
  virtual int SetString(const CVString& key, const CVString& value) = 0;
  virtual int SetShort(const CVString& key, short value) = 0;
  virtual int SetFloat(const CVString& key, float value) = 0;
  virtual int SetDouble(const CVString& key, double value) = 0;
  virtual int GetString(const CVString& key, CVString& value) = 0;
  virtual int GetInt(const CVString& key, int& value) = 0;
  virtual int GetURLParams(CVString& out, int encode, int shortForm) = 0;
  virtual int GetPhoneInfoBundle(CVBundle& out, int encode, int shortForm) = 0;
  virtual int GetDeviceInfoString(CVString& out, int withLocation, int x, int y) = 0;
};

class CVCommonMemCacheEngine : public IVCommonMemCacheInterface {
 public:
  CVCommonMemCacheEngine();
  ~CVCommonMemCacheEngine() override;

  // The single instance with a new reference (created on first use), or
  // null. The caller releases it.
  static CVCommonMemCacheEngine* Create();

  unsigned int QueryInterface(const CVString& name, void** out) override;
  int Release() override;
  int AddRef() override;

  // Replaces every fact by a copy of the bundle, then fills "os", "im",
  // the screen size and the density from the device when missing.
  int Init(const CVBundle& facts) override;
  // Empty keys (and empty string values) change nothing; any write makes
  // the parameter strings be rebuilt.
  int SetInt(const CVString& key, int value) override;
  int SetUInt(const CVString& key, unsigned int value) override;
  int SetString(const CVString& key, const CVString& value) override;
  int SetShort(const CVString& key, short value) override;
  int SetFloat(const CVString& key, float value) override;
  int SetDouble(const CVString& key, double value) override;
  // Leaves `value` as it was when the key holds no string.
  int GetString(const CVString& key, CVString& value) override;
  // 0 when absent.
  int GetInt(const CVString& key, int& value) override;
  // One of the four cached forms (encode, shortForm) followed by "&ctm="
  // and the time in seconds with six decimals. Every value is
  // percent-encoded in the encoded forms. 1.
  int GetURLParams(CVString& out, int encode, int shortForm) override;
  int GetPhoneInfoBundle(CVBundle& out, int encode, int shortForm) override;
  // "mb:..|os:..|sv:..|cuid:.." [ "|loc=" (x,y) ], signed (Base64 and ten
  // digest characters) and passed through the text substitution; 1, or 0
  // when the digest cannot be made.
  int GetDeviceInfoString(CVString& out, int withLocation, int x, int y) override;

 private:
  void Rebuild();
  CVString Value(const char* key) const;
  int Number(const char* key) const;
  void MarkDirty();

  CVBundle m_facts;
  CVString m_strPlainFull;
  CVString m_strEncodedFull;
  CVString m_strPlainShort;
  CVString m_strEncodedShort;
  _kestu_vi::CVMutex m_mutex;
  int m_bDirty = 1;
  CVComRefCount m_ref;
};

// The registry factory ("kestu_base_commonmemcache_interface" only).
unsigned int CreateCommonMemCacheInstance(const CVString& interfaceName, void** out);

// The text of "&ctm=": seconds since 1970 with six decimals ("%f").
CVString CommonTimeText();

}  // namespace _kestu_framework
