#include "map/engine/dev/src/app/map/control/VSysConfig.h"

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "map/engine/dev/inc/vi/vos/VFile.h"
#include "map/engine/dev/inc/vi/vos/VJson.h"
#include "map/engine/dev/inc/vi/vos/VTime.h"
#include "platform/security/keychain.h"

namespace _kestu_framework {

using _kestu_vi::CVFile;
using _kestu_vi::CVMutexLock;

namespace {

std::mutex g_instanceLock;
CVSysConfig* g_instance = nullptr;

const unsigned char kCityName[] = {0xB1, 0xB1, 0xBE, 0xA9, 0};

int32_t I32(const unsigned char* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

CVString FieldText(const unsigned char* p, size_t width) {
  std::string s;
  for (size_t i = 0; i < width && p[i]; ++i) s.push_back(static_cast<char>(p[i]));
  return CVString(s.c_str());
}

// The session token goes to protected storage only.
void StoreSessionToken(const std::string& token) {
  namespace sec = platform::security;
  auto kc = sec::Keychain::shared();
  sec::KeychainAttributes match;
  match.service = KESTU_MAP_SYSCONFIG_KEYCHAIN_SERVICE;
  match.account = "accountksuss";
  sec::KeychainAttributes change;
  change.data = sec::Bytes(token.begin(), token.end());
  if (kc->update(match, change) == sec::KeychainStatus::success) return;
  match.data = change.data;
  match.accessible = sec::kAccessibleAfterFirstUnlockThisDeviceOnly;
  kc->add(match);
}

}  // namespace

CVSysConfig* CVSysConfig::GetInstance() {
  std::lock_guard<std::mutex> g(g_instanceLock);
  if (!g_instance) g_instance = VNEW(CVSysConfig);
  return g_instance;
}

CVSysConfig::CVSysConfig() {
  _kestu_vi::CVComRegistry::RegisterComponent(CVString(KESTU_DATASTORAGE_SQLITE_INSTANCE),
                                              CreateSqliteDataStorageInstance);  // refused when present
  void* p = nullptr;
  if (_kestu_vi::CVComRegistry::CreateInstance(CVString(KESTU_DATASTORAGE_SQLITE_INSTANCE),
                                               CVString(KESTU_DATASTORAGE_SQLITE_ENGINE), &p) == 0)
    m_pStore = static_cast<IVDataStorageInterface*>(p);
}

CVSysConfig::~CVSysConfig() {
  Save();
  CVMutexLock g(m_lock);
  if (m_pStore) m_pStore->Release();
  m_pStore = nullptr;
}

unsigned int CVSysConfig::QueryInterface(const CVString& name, void** out) {
  if (!out || name != CVString(KESTU_MAP_SYSCONFIG_ENGINE)) return VI_E_NOINTERFACE;
  AddRef();
  *out = static_cast<IVSysConfigInterface*>(this);
  return 0;
}

int CVSysConfig::AddRef() { return m_ref.Increment(); }

int CVSysConfig::Release() {
  int n = m_ref.Decrement();
  if (n > 0) return n;
  {
    std::lock_guard<std::mutex> g(g_instanceLock);
    if (g_instance == this) g_instance = nullptr;
  }
  VDELETE(this);
  return 0;
}

int CVSysConfig::Init(const CVString& folder, const CVString& name, const CVString& mode, int memoryEntries,
                      int fileEntries, int fileBytes, const CVString& oldSettingsPath) {
  CVMutexLock g(m_lock);
  if (folder.IsEmpty() || !m_pStore) return 0;
  m_bOpen = m_pStore->Open(folder, name, mode, memoryEntries, fileEntries, fileBytes) == 1;
  if (!m_bOpen) return 0;
  if (!oldSettingsPath.IsEmpty()) TakeOver(oldSettingsPath);
  return 1;
}

template <class F>
int CVSysConfig::Put(const CVString& key, F put) {
  CVMutexLock g(m_lock);
  if (!m_pStore || !m_bOpen) return 0;
  if (m_pStore->IsExist(key)) m_pStore->Remove(key);
  return put() == 1 ? 1 : 0;
}

int CVSysConfig::SetInt(const CVString& k, int v) { return Put(k, [&] { return m_pStore->PutInt(k, v); }); }
int CVSysConfig::SetUInt(const CVString& k, unsigned v) { return Put(k, [&] { return m_pStore->PutUInt(k, v); }); }
int CVSysConfig::SetString(const CVString& k, const CVString& v) {
  return Put(k, [&] { return m_pStore->PutString(k, v); });
}
int CVSysConfig::SetShort(const CVString& k, short v) { return Put(k, [&] { return m_pStore->PutShort(k, v); }); }
int CVSysConfig::SetFloat(const CVString& k, float v) { return Put(k, [&] { return m_pStore->PutFloat(k, v); }); }
int CVSysConfig::SetDouble(const CVString& k, double v) { return Put(k, [&] { return m_pStore->PutDouble(k, v); }); }
int CVSysConfig::SetData(const CVString& k, const void* d, int n) { return Put(k, [&] { return m_pStore->Put(k, d, n); }); }

#define FQ_SYSCONFIG_GET(call)                \
  CVMutexLock g(m_lock);                      \
  if (!m_pStore || !m_bOpen) return 0;        \
  return m_pStore->call == 1 ? 1 : 0;

int CVSysConfig::GetInt(const CVString& k, int& v) { FQ_SYSCONFIG_GET(GetInt(k, v)) }
int CVSysConfig::GetUInt(const CVString& k, unsigned& v) { FQ_SYSCONFIG_GET(GetUInt(k, v)) }
int CVSysConfig::GetString(const CVString& k, CVString& v) { FQ_SYSCONFIG_GET(GetString(k, v)) }
int CVSysConfig::GetShort(const CVString& k, short& v) { FQ_SYSCONFIG_GET(GetShort(k, v)) }
int CVSysConfig::GetFloat(const CVString& k, float& v) { FQ_SYSCONFIG_GET(GetFloat(k, v)) }
int CVSysConfig::GetDouble(const CVString& k, double& v) { FQ_SYSCONFIG_GET(GetDouble(k, v)) }
int CVSysConfig::GetData(const CVString& k, void** d, int* n) { FQ_SYSCONFIG_GET(Get(k, d, n)) }
#undef FQ_SYSCONFIG_GET

int CVSysConfig::GetCount() {
  CVMutexLock g(m_lock);
  return m_pStore && m_bOpen ? m_pStore->GetCount() : 0;
}

int CVSysConfig::Save() {
  CVMutexLock g(m_lock);
  if (!m_pStore || !m_bOpen) return 0;
  return m_pStore->CommitTransaction() ? 1 : 0;
}

int CVSysConfig::ResetDefaults() {
  CVMutexLock g(m_lock);
  if (!m_pStore || !m_bOpen) return 0;
  tagVTime now{};
  VTime_GetLocalTime(&now);
  const struct {
    const char* key;
    int value;
  } table[] = {{"locationType", 2}, {"comNum", 1},       {"bund", 4800},      {"cityid", 131},
               {"flaxsend", 0},     {"flaxrecv", 0},     {"flaxsave", 0},     {"flaxnowifi", 0},
               {"month", static_cast<int>(now.f.month)}, {"firststart", 1},   {"appupdate", 0},
               {"drivestytle", 3},  {"trafficopen", 0},  {"flsopen", 1},      {"favopen", 1},
               {"hotkeyopen", 0},   {"hotkeypos", 0},    {"hotkeyclspos", 0}, {"olmapsdcard", 1},
               {"albright", 0},     {"netiapid", -1}};
  for (const auto& e : table) SetInt(CVString(e.key), e.value);
  SetString(CVString("cityname"), CVString(reinterpret_cast<const char*>(kCityName)));
  return 1;
}

void CVSysConfig::TakeOver(const CVString& path) {
  CVFile f;
  if (!f.Open(path, CVFile::modeRead)) return;
  unsigned char head[64];
  uint32_t length = f.GetLength();
  if (f.Read(head, 64) == 64 && I32(head + 8) == 1010 && length == 316) {
    unsigned char record[252];
    if (f.Read(record, 252) == 252) {
      f.Close();
      CVFile::Remove(path);
      TakeOverBinary(record);
      SetInt(CVString("firststart"), 0);
      return;
    }
  }
  std::string text(length, '\0');
  f.SeekToBegin();
  bool read = length > 0 && f.Read(text.data(), length) == length;
  f.Close();
  if (read) TakeOverJson(text.c_str());
  CVFile::Remove(path);
}

void CVSysConfig::TakeOverBinary(const unsigned char* r) {
  const struct {
    int at;
    const char* key;
    bool unsignedValue;
  } ints[] = {{0, "locationType", false}, {4, "comNum", false},     {8, "bund", false},       {12, "x", false},
              {16, "y", false},           {20, "level", false},     {24, "rotation", false},  {28, "overlook", false},
              {36, "mapmode", false},     {40, "cityid", false},    {44, "flaxsend", true},   {48, "flaxrecv", true},
              {52, "flaxsave", true},     {56, "flaxnowifi", true}, {60, "month", true},      {64, "firststart", false},
              {68, "appupdate", false},   {92, "comvermax", false}, {96, "comvermid", false}, {100, "comvermin", false},
              {104, "trafficopen", false}, {108, "flsopen", false}, {112, "favopen", false},  {116, "hotkeyopen", false},
              {120, "hotkeypos", false},  {124, "hotkeyclspos", false}, {128, "albright", false},
              {140, "exitstatus", false}};
  for (const auto& e : ints) {
    if (e.unsignedValue)
      SetUInt(CVString(e.key), static_cast<unsigned>(I32(r + e.at)));
    else
      SetInt(CVString(e.key), I32(r + e.at));
  }
  SetString(CVString("verno"), FieldText(r + 72, 20));
  SetString(CVString("cityname"), FieldText(r + 152, 100));
}

bool CVSysConfig::TakeOverJson(const char* text) {
  VJsonItem* root = VJsonParse(text);
  if (!root) return false;
  if (root->type != VJson_Object) {
    VJsonDelete(root);
    return false;
  }
  auto item = [&](const char* key) -> VJsonItem* {
    VJsonItem* it = VJsonGetObjectItem(root, key);
    return it && it->type == VJson_Number ? it : nullptr;
  };
  auto number = [&](const char* key, double absent) {
    VJsonItem* it = item(key);
    return it ? it->valuedouble : absent;
  };
  auto integer = [&](const char* key, int absent) {
    VJsonItem* it = item(key);
    return it ? it->valueint : absent;
  };
  auto setInt = [&](const char* key, int absent) { SetInt(CVString(key), integer(key, absent)); };
  auto setIntIfPresent = [&](const char* key) {
    if (item(key)) SetInt(CVString(key), integer(key, 0));
  };
  auto setUInt = [&](const char* key, unsigned absent) {
    VJsonItem* it = item(key);
    SetUInt(CVString(key), it ? static_cast<unsigned>(static_cast<int64_t>(it->valuedouble)) : absent);
  };
  setInt("locationType", 2);
  setInt("comNum", 1);
  setInt("bund", 4800);
  if (VJsonItem* c = VJsonGetObjectItem(root, "center"); c && c->type == VJson_Object) {
    VJsonItem* x = VJsonGetObjectItem(c, "x");
    VJsonItem* y = VJsonGetObjectItem(c, "y");
    if (x && x->type == VJson_Number) SetInt(CVString("x"), x->valueint);
    if (y && y->type == VJson_Number) SetInt(CVString("y"), y->valueint);
  }
  int accuracy = integer("floataccuracy", 1000);
  if (accuracy <= 0) accuracy = 1000;  // a zero or negative divisor reads as the default
  SetInt(CVString("floataccuracy"), accuracy);
  SetFloat(CVString("level"), static_cast<float>(number("level", 4000) / accuracy));
  SetFloat(CVString("rotation"), static_cast<float>(static_cast<double>(integer("rotation", 0)) / accuracy));
  SetFloat(CVString("overlook"), static_cast<float>(static_cast<double>(integer("overlook", 0)) / accuracy));
  setInt("mapmode", 0);
  setInt("cityid", 131);
  for (const char* k : {"flaxsend", "flaxrecv", "flaxsave", "flaxnowifi"}) setUInt(k, 0);
  setInt("month", 0);
  SetInt(CVString("firststart"), 0);
  for (const char* k : {"appupdate", "comvermax", "comvermid", "comvermin"}) setInt(k, 0);
  for (const char* k : {"verno", "cityname", "versioncheck", "accountname", "accountksuss"}) {
    VJsonItem* s = VJsonGetObjectItem(root, k);
    if (!s || s->type != VJson_String || !s->valuestring) continue;
    if (std::strcmp(k, "accountksuss") == 0) {
      StoreSessionToken(s->valuestring);
      continue;
    }
    SetString(CVString(k), CVString(s->valuestring));
  }
  for (const char* k : {"trafficopen", "satefficopen", "hotkeyopen", "hotkeypos", "hotkeyclspos", "albright",
                        "exitstatus"})
    setInt(k, 0);
  setInt("favopen", 1);
  setInt("mapitsroute", 1);
  for (const char* k : {"tutorial", "guidepage", "automatic3d", "costalert", "deleteoldofflinedata",
                        "ResPackVersion", "placetemplate", "tipClickLoactionButton"})
    setIntIfPresent(k);
  if (item("hand3d")) {
    setIntIfPresent("hand3d");
  } else {
    VJsonItem* a = item("automatic3d");
    SetInt(CVString("hand3d"), a ? (a->valueint != 1 ? 1 : 0) : 0);
  }
  for (const char* k : {"lastdelsatetime", "offlineVersionTime", "lastOfflineTipTime"})
    if (item(k)) setUInt(k, 0);
  SetInt(CVString("salepush"), 1);
  VJsonDelete(root);
  return true;
}

unsigned int CreateSysConfigInstance(const CVString& name, void** out) {
  if (!out || name != CVString(KESTU_MAP_SYSCONFIG_ENGINE)) return VI_E_NOINTERFACE;
  return CVSysConfig::GetInstance()->QueryInterface(name, out);
}

}  // namespace _kestu_framework
