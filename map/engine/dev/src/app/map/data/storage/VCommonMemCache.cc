/*
 * Holds one bundle of device facts and turns it into request text in three shapes: a URL parameter
 * string, a bundle of fields and a signed text. Setters write into the bundle and mark the four
 * prepared strings stale; GetURLParams rebuilds them on the next read and then appends the current
 * time, which stays out of the cached text. The single instance is made on first use and counted
 * by reference under a process-wide mutex, separate from the mutex that guards the facts.
 */
#include "map/engine/dev/src/app/map/data/storage/VCommonMemCache.h"

#include <cstring>
#include <mutex>

#include "map/engine/dev/inc/vi/vos/VCMMap.h"
#include "map/engine/dev/inc/vi/vos/VDeviceAPI.h"
#include "map/engine/dev/inc/vi/vos/VMem.h"
#include "map/engine/dev/inc/vi/vos/VTime.h"
#include "map/engine/dev/src/app/map/geom/VGeoCodec.h"
#include "map/engine/dev/src/vi/com/util/MD5.h"

namespace _kestu_framework {

using _kestu_vi::CVCMMap;
using _kestu_vi::CVMem;
using _kestu_vi::CVMutexLock;

namespace {

// Covers both the lookup in Create and the final count in Release, so Create cannot hand out an
// instance that is just being deleted.
std::mutex g_instanceMutex;
CVCommonMemCacheEngine* g_instance = nullptr;

CVString Enc(const CVString& s) { return CVCMMap::UrlEncode(s); }

CVString Pair(int a, int b) {
  CVString s;
  s.Format("(%d,%d)", a, b);
  return s;
}

// The device text's own substitution: the Base64 symbols that URLs and
// forms treat specially become "-", "_" and ".".
CVString SubstituteDeviceText(const char* signedText) {
  CVString out;
  for (const char* p = signedText; *p; ++p) {
    char c = *p;
    if (c == '+') c = '-';
    else if (c == '/') c = '_';
    else if (c == '=') c = '.';
    // The step through unsigned char keeps a byte above 127 from being sign-extended where char is
    // signed. As an example of the whole mapping, "ab+/=" comes out as "ab-_.".
    out += static_cast<unsigned short>(static_cast<unsigned char>(c));
  }
  return out;
}

}  // namespace

CVString CommonTimeText() {
  tagVEpochTime t{};
  VTime_GetEpochTime(&t);
  CVString s;
  // Dividing by 1000.0 keeps the fraction: 12 seconds and 345 milliseconds give "12.345000".
  s.Format("%f", static_cast<double>(t.seconds) + t.milliseconds / 1000.0);
  return s;
}

CVCommonMemCacheEngine::CVCommonMemCacheEngine() { m_mutex.Create(); }

CVCommonMemCacheEngine::~CVCommonMemCacheEngine() = default;

CVCommonMemCacheEngine* CVCommonMemCacheEngine::Create() {
  std::lock_guard<std::mutex> lock(g_instanceMutex);
  if (!g_instance) {
    g_instance = VNEW(CVCommonMemCacheEngine);
    if (!g_instance) return nullptr;
  }
  // The reference is added while the lock is still held; otherwise a Release on another thread
  // could delete the instance between the lookup and the count.
  g_instance->AddRef();
  return g_instance;
}

unsigned int CVCommonMemCacheEngine::QueryInterface(const CVString& name, void** out) {
  if (!out || name.Compare(KESTU_COMMONMEMCACHE_INTERFACE) != 0) return VI_E_NOINTERFACE;
  AddRef();
  *out = this;
  return VI_S_OK;
}

int CVCommonMemCacheEngine::AddRef() { return VComAddRef(m_ref); }

int CVCommonMemCacheEngine::Release() {
  std::lock_guard<std::mutex> lock(g_instanceMutex);
  int n = m_ref.Decrement();
  if (n == 0) {
    // Cleared before the delete, so that the next Create makes a new instance and does not return
    // the freed one.
    if (g_instance == this) g_instance = nullptr;
    _kestu_vi::VDelete(this);
  }
  return n < 0 ? 0 : n;
}

unsigned int CreateCommonMemCacheInstance(const CVString& interfaceName, void** out) {
  if (!out || interfaceName.Compare(KESTU_COMMONMEMCACHE_INTERFACE) != 0) return VI_E_NOINTERFACE;
  // Create has already added the reference that the caller receives, so no QueryInterface call
  // follows.
  CVCommonMemCacheEngine* cache = CVCommonMemCacheEngine::Create();
  if (!cache) return VI_E_NOINTERFACE;
  *out = cache;
  return VI_S_OK;
}

void CVCommonMemCacheEngine::MarkDirty() { m_bDirty = 1; }

int CVCommonMemCacheEngine::Init(const CVBundle& facts) {
  CVMutexLock lock(m_mutex);
  m_strPlainFull.Empty();
  m_facts = facts;
  CVString os("os"), im("im");
  if (!m_facts.ContainsKey(os)) {
    CVString version;
    if (_kestu_vi::VDeviceAPI::GetSystemVersion(version)) m_facts.SetString(os, version);
  }
  // Writes to the bundle directly, because SetString of this class refuses an empty value and the
  // key would stay absent.
  if (!m_facts.ContainsKey(im)) m_facts.SetString(im, CVString());
  CVString sx("screen_x"), sy("screen_y"), dx("dpi_x"), dy("dpi_y");
  // One unusable side is enough to replace both: a width of 1080 with a height of 0 takes both
  // numbers from the device. When the device query fails, the facts stay as they were.
  if (m_facts.GetInt(sx) < 1 || m_facts.GetInt(sy) < 1) {
    int w = 0, h = 0;
    if (_kestu_vi::VDeviceAPI::GetScreenSize(w, h)) {
      m_facts.SetInt(sx, w);
      m_facts.SetInt(sy, h);
    }
  }
  if (m_facts.GetInt(dx) <= 0 || m_facts.GetInt(dy) <= 0) {
    float scale = 0;
    if (_kestu_vi::VDeviceAPI::GetScreenScale(scale)) {
      // The cast drops the fraction, so a scale of 2.75 is stored as 2, and both axes get the same
      // number.
      m_facts.SetInt(dx, static_cast<int>(scale));
      m_facts.SetInt(dy, static_cast<int>(scale));
    }
  }
  MarkDirty();
  return 1;
}

int CVCommonMemCacheEngine::SetInt(const CVString& key, int value) {
  if (key.IsEmpty()) return 0;
  CVMutexLock lock(m_mutex);
  m_facts.SetInt(key, value);
  MarkDirty();
  return 1;
}

int CVCommonMemCacheEngine::SetUInt(const CVString& key, unsigned int value) {
  if (key.IsEmpty()) return 0;
  CVMutexLock lock(m_mutex);
  // A double holds every 32-bit unsigned value exactly, while 3000000000 would not fit in an int.
  m_facts.SetDouble(key, static_cast<double>(value));
  MarkDirty();
  return 1;
}

int CVCommonMemCacheEngine::SetShort(const CVString& key, short value) { return SetInt(key, value); }

int CVCommonMemCacheEngine::SetFloat(const CVString& key, float value) {
  if (key.IsEmpty()) return 0;
  CVMutexLock lock(m_mutex);
  m_facts.SetFloat(key, value);
  MarkDirty();
  return 1;
}

int CVCommonMemCacheEngine::SetDouble(const CVString& key, double value) {
  if (key.IsEmpty()) return 0;
  CVMutexLock lock(m_mutex);
  m_facts.SetDouble(key, value);
  MarkDirty();
  return 1;
}

int CVCommonMemCacheEngine::SetString(const CVString& key, const CVString& value) {
  // Since an empty value is refused, a fact that is set cannot be blanked here; the earlier text
  // stays.
  if (key.IsEmpty() || value.IsEmpty()) return 0;
  CVMutexLock lock(m_mutex);
  m_facts.SetString(key, value);
  MarkDirty();
  return 1;
}

int CVCommonMemCacheEngine::GetString(const CVString& key, CVString& value) {
  CVMutexLock lock(m_mutex);
  CVString* s = m_facts.GetString(key);
  if (!s) return 0;
  value = *s;
  return 1;
}

int CVCommonMemCacheEngine::GetInt(const CVString& key, int& value) {
  CVMutexLock lock(m_mutex);
  value = m_facts.GetInt(key);
  return 1;
}

// Value and Number take no lock themselves; their callers hold m_mutex. A key without a string
// gives empty text, so in the URL forms the parameter name still goes out with nothing after "=".
CVString CVCommonMemCacheEngine::Value(const char* key) const {
  CVString* s = m_facts.GetString(CVString(key));
  return s ? *s : CVString();
}

int CVCommonMemCacheEngine::Number(const char* key) const { return m_facts.GetInt(CVString(key)); }

// Builds all four forms in one pass, with m_mutex held by the caller. The position of "&ver=1"
// differs: in the plain full form it stands before "&screen=", since `plain` already contains it,
// while the encoded full form ends with it.
void CVCommonMemCacheEngine::Rebuild() {
  static const char* const kShared[] = {"os", "sv", "net", "resid", "cuid", "channel", "pcn"};
  CVString plain, encoded;
  for (const char* k : kShared) {
    CVString v = Value(k);
    CVString name = CVString("&") + k + "=";
    plain += name + v;
    encoded += name + Enc(v);
  }
  // "appid" and "uid" go out as they are in every form.
  CVString tail = CVString("&appid=") + Value("appid") + "&duid=" + Value("uid");
  plain += tail + "&ver=1";
  encoded += tail;
  CVString screen = Pair(Number("screen_x"), Number("screen_y"));
  CVString dpi = Pair(Number("dpi_x"), Number("dpi_y"));
  CVString mb = Value("mb");
  m_strPlainShort = plain;
  m_strEncodedShort = encoded + "&ver=1";
  m_strPlainFull = CVString("&mb=") + mb + plain + "&screen=" + screen + "&dpi=" + dpi;
  m_strEncodedFull = CVString("&mb=") + Enc(mb) + encoded + "&screen=" + Enc(screen) + "&dpi=" + Enc(dpi) + "&ver=1";
  m_bDirty = 0;
}

int CVCommonMemCacheEngine::GetURLParams(CVString& out, int encode, int shortForm) {
  {
    CVMutexLock lock(m_mutex);
    // A rebuilt full form begins with "&mb=" and so is not empty; an empty one means that nothing
    // has been built since Init.
    if (m_bDirty || m_strPlainFull.IsEmpty()) Rebuild();
    if (shortForm)
      out = encode ? m_strEncodedShort : m_strPlainShort;
    else
      out = encode ? m_strEncodedFull : m_strPlainFull;
  }
  // Added to the caller's copy after the lock is released, so each call carries its own time and
  // the cached strings can be reused.
  out += CVString("&ctm=") + CommonTimeText();
  return 1;
}

int CVCommonMemCacheEngine::GetPhoneInfoBundle(CVBundle& out, int encode, int shortForm) {
  CVBundle facts;
  {
    // Only the copy is made under the lock; encoding and filling `out` then work on this snapshot,
    // which later setters cannot change halfway.
    CVMutexLock lock(m_mutex);
    facts = m_facts;
  }
  auto text = [&](const char* key) {
    CVString* s = facts.GetString(CVString(key));
    CVString v = s ? *s : CVString();
    out.SetString(CVString(key), encode ? Enc(v) : v);
  };
  if (!shortForm) {
    // "screen" and "dpi" go out as plain pairs such as "(1080,2400)" whatever `encode` says; only
    // the fields written through `text` are encoded.
    out.SetString(CVString("screen"), Pair(facts.GetInt(CVString("screen_x")), facts.GetInt(CVString("screen_y"))));
    out.SetString(CVString("dpi"), Pair(facts.GetInt(CVString("dpi_x")), facts.GetInt(CVString("dpi_y"))));
    out.SetString(CVString("ver"), CVString("1"));
    for (const char* k : {"mb", "os", "sv", "net", "cpu", "glr", "glv", "resid", "channel", "cuid"}) text(k);
  } else {
    out.SetString(CVString("ver"), CVString("1"));
    for (const char* k : {"os", "sv", "net", "resid", "channel", "cuid"}) text(k);
  }
  out.SetString(CVString("ctm"), CommonTimeText());
  return 1;
}

int CVCommonMemCacheEngine::GetDeviceInfoString(CVString& out, int withLocation, int x, int y) {
  CVString text;
  {
    CVMutexLock lock(m_mutex);
    text = CVString("mb:") + Enc(Value("mb")) + "|os:" + Enc(Value("os")) + "|sv:" + Enc(Value("sv")) + "|cuid:" +
           Enc(Value("cuid"));
  }
  if (withLocation) text += CVString("|loc=") + Enc(Pair(x, y));
  // From here on this function owns `bytes`, so every later return has to free it.
  char* bytes = VStringToCodePage0(text);
  if (!bytes) return 0;
  int n = static_cast<int>(std::strlen(bytes));
  char digest[33] = {};
  if (n > 0) _kestu_vi::MD5().DigestHex(digest, reinterpret_cast<const unsigned char*>(bytes), static_cast<unsigned int>(n));
  // The array starts zeroed, so a digest that was not made has length 0 and the call stops before
  // anything is signed.
  if (std::strlen(digest) != 32) {
    CVMem::Deallocate(bytes);
    return 0;
  }
  // Base64 turns each started group of 3 bytes into 4 characters; ten digest characters and the
  // terminator follow. For n = 20 that is 7 * 4 + 11 = 39.
  int room = (n + 2) / 3 * 4 + 1 + 10;
  auto* signedText = static_cast<char*>(CVMem::Allocate(static_cast<unsigned int>(room), __FILE__, __LINE__));
  if (!signedText) {
    CVMem::Deallocate(bytes);
    return 0;
  }
  int written = Base64Encode(signedText, reinterpret_cast<const unsigned char*>(bytes), n);
  // Takes the digest characters at offsets 5 to 14 and sets them right behind the Base64 text,
  // with no separator. The digest covers the bytes before Base64, and its hex digits are not
  // touched by the substitution below.
  std::memcpy(signedText + written, digest + 5, 10);
  signedText[written + 10] = 0;
  out = SubstituteDeviceText(signedText);
  CVMem::Deallocate(signedText);
  CVMem::Deallocate(bytes);
  return 1;
}

}  // namespace _kestu_framework
