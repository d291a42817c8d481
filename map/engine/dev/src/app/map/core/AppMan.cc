/*
 * Brings up the services the engine shares and holds two of them, the memory cache and the network
 * detector, until ReleaseComponents. Init has to come first: it empties the component registry,
 * and the later steps create their objects by name from it. Start then turns HTTP on and listens
 * for result messages; Stop undoes that but leaves both components held. A failed Start, or an
 * Init that cannot store the phone facts, drops both. Resource installation stands apart and needs
 * only files, device paths and the screen scale.
 */
#include "map/engine/dev/src/app/map/core/AppMan.h"

#include <cstdio>
#include <vector>

#include "map/engine/dev/inc/vi/vos/VCMMap.h"
#include "map/engine/dev/inc/vi/vos/VCom.h"
#include "map/engine/dev/inc/vi/vos/VDeviceAPI.h"
#include "map/engine/dev/inc/vi/vos/VFile.h"
#include "map/engine/dev/inc/vi/vos/VOS.h"
#include "map/engine/dev/inc/vi/vos/VTimer.h"
#include "map/engine/dev/src/app/map/core/KMKNotificationCenter.h"
#include "map/engine/dev/src/app/map/core/KMSDKDeviceInfo.h"
#include "map/engine/dev/src/app/map/core/KMSDKUDID.h"
#include "map/engine/dev/src/app/map/data/storage/VCommonMemCache.h"
#include "map/engine/dev/src/app/map/data/storage/VDataStorage.h"
#include "map/engine/dev/src/vi/com/http/VHttpClientPool.h"
#include "map/engine/dev/src/vi/vos/vsi/ios/VNetworkDetect.h"
#include "platform/ui/window.h"

using _kestu_vi::CVBundle;
using _kestu_vi::CVComRegistry;
using _kestu_vi::CVFile;
using _kestu_vi::CVString;

namespace {

CVString U(const std::string& s) { return _kestu_vi::CVCMMap::Utf8ToUnicode(s.data(), static_cast<int>(s.size())); }

}  // namespace

CAppMan* CAppMan::GetInstance() {
  static CAppMan* instance = new CAppMan();  // lives for the process
  return instance;
}

unsigned CAppMan::Init() {
  m_bInitialised = true;
  VOSGlobalInit();
  _kestu_vi::CVTimer::Init();
  CVComRegistry::Init();
  RegisterBaseComponents();
  // Only a missing memory cache makes Init fail. The detector's result is ignored, so 1 does not
  // promise a non-null networkDetector().
  if (BuildPhoneInfo(CVString("0"))) {
    StartNetworkDetect();
    return 1;
  }
  ReleaseComponents();
  return 0;
}

void CAppMan::RegisterBaseComponents() {
  CVComRegistry::RegisterComponent(CVString(KESTU_DATASTORAGE_SQLITE_INSTANCE),
                                   _kestu_framework::CreateSqliteDataStorageInstance);
  CVComRegistry::RegisterComponent(CVString("kestu_base_httpclientpool_0"),
                                   _kestu_framework::CreateHttpClientPoolInstance);
}

// The instance made here is kept until ReleaseComponents; the next call after that makes a new
// one. Registering the name again then changes nothing, as a known name keeps its factory. Success
// needs both a zero status and a non-null pointer.
unsigned CAppMan::EnsureMemCache() {
  if (m_pMemCache) return 1;
  CVComRegistry::RegisterComponent(CVString(KESTU_COMMONMEMCACHE_INSTANCE),
                                   _kestu_framework::CreateCommonMemCacheInstance);
  void* p = nullptr;
  if (CVComRegistry::CreateInstance(CVString(KESTU_COMMONMEMCACHE_INSTANCE), CVString(KESTU_COMMONMEMCACHE_INTERFACE),
                                    &p) != 0 ||
      !p)
    return 0;
  m_pMemCache = static_cast<_kestu_framework::IVCommonMemCacheInterface*>(p);
  return 1;
}

CVBundle CAppMan::PhoneInfoBundle(const CVString& net) {
  char sv[32];
  std::snprintf(sv, sizeof sv, "%d.%d.%d", 2, 5, 0);
  // Any scale above 1.0 doubles the point size (3.0 too).
  const platform::ui::Rect bounds = platform::ui::Screen::bounds();
  // A screen of 375 by 667 points is reported as 750 by 1334 at scale 2.0 and as 375 by 667 at
  // 1.0.
  const bool doubled = platform::ui::Screen::scale() > 1.0;
  const int screenX = static_cast<int>(doubled ? bounds.width() * 2 : bounds.width());
  const int screenY = static_cast<int>(doubled ? bounds.height() * 2 : bounds.height());
  // Truncated to a whole number and used for both axes: a retina scale of 2.0 gives 326.
  const int dpi = static_cast<int>(KMSDKDeviceInfo::retinaScreenScale() * 163.0);
  CVBundle b;
  b.SetString(CVString("sv"), CVString(sv));
  // The processor and graphics entries are constants, not read from the device.
  b.SetString(CVString("cpu"), CVString("ARMv7"));
  b.SetString(CVString("glr"), CVString("Adreno"));
  b.SetString(CVString("glv"), CVString("OpenGLES"));
  b.SetString(CVString("resid"), CVString("02"));
  b.SetString(CVString("channel"), U(KMSDKDeviceInfo::getChannelID()));
  b.SetString(CVString("mb"), U(KMSDKDeviceInfo::platform()));
  b.SetString(CVString("os"), U("iphone" + KMSDKDeviceInfo::getSystemVersion()));
  b.SetInt(CVString("screen_x"), screenX);
  b.SetInt(CVString("screen_y"), screenY);
  b.SetInt(CVString("dpi_x"), dpi);
  b.SetInt(CVString("dpi_y"), dpi);
  b.SetString(CVString("pcn"), U(KMSDKDeviceInfo::getBundleID()));
  b.SetString(CVString("cuid"), U(KMSDKUDID::KMSDKUDID_()));
  b.SetString(CVString("net"), net);
  b.SetString(CVString("appid"), CVString("-1"));
  return b;
}

unsigned CAppMan::BuildPhoneInfo(const CVString& net) {
  if (!EnsureMemCache()) return 0;
  m_pMemCache->Init(PhoneInfoBundle(net));
  return 1;
}

unsigned CAppMan::StartNetworkDetect() {
  if (m_pNetworkDetect) return 1;
  // The connectivity check carries the common request parameters.
  _kestu_framework::CNetworkDetectEngine::SetURLParamsProvider([](CVString& out, int encode, int shortForm) {
    // The lambda captures nothing and gets the cache from the registry itself, so it does not rely
    // on m_pMemCache still being held. What it obtains it must release on each use. When no cache
    // comes back, out stays as it was.
    void* p = nullptr;
    if (CVComRegistry::CreateInstance(CVString(KESTU_COMMONMEMCACHE_INSTANCE), CVString(KESTU_COMMONMEMCACHE_INTERFACE),
                                      &p) != 0 ||
        !p)
      return;
    auto* cache = static_cast<_kestu_framework::IVCommonMemCacheInterface*>(p);
    cache->GetURLParams(out, encode, shortForm);
    cache->Release();
  });
  CVComRegistry::RegisterComponent(CVString("kestu_base_networkdetect_0"), _kestu_framework::CreateNetworkDetectInstance);
  void* p = nullptr;
  if (CVComRegistry::CreateInstance(CVString("kestu_base_networkdetect_0"), CVString("kestu_base_networkdetect_interface"),
                                    &p) != 0)
    return 0;
  m_pNetworkDetect = static_cast<_kestu_framework::IVNetworkDetectInterface*>(p);
  return m_pNetworkDetect ? 1 : 0;
}

unsigned CAppMan::Start() {
  if (!_kestu_vi::CVHttpClient::GlobalInit()) {
    ReleaseComponents();
    return 0;
  }
  // Attached only once HTTP is up, so a failed Start leaves no observer behind.
  _kestu_vi::CVMsg::AttachMsgObserver(kResultMessage, this);
  return 1;
}

void CAppMan::Stop() {
  _kestu_vi::CVHttpClient::GlobalUnInit();
  _kestu_vi::CVMsg::DetachMsgObserverId(kResultMessage, this);
}

unsigned CAppMan::SetMemCacheValue(const CVString& key, const CVString& value) {
  if (!EnsureMemCache()) return 0;
  m_pMemCache->SetString(key, value);
  return 1;
}

// Clearing the pointers matters as much as releasing: EnsureMemCache and StartNetworkDetect take a
// non-null member as ready for use, and a second call here must not release twice.
unsigned CAppMan::ReleaseComponents() {
  if (m_pMemCache) m_pMemCache->Release();
  if (m_pNetworkDetect) m_pNetworkDetect->Release();
  m_pMemCache = nullptr;
  m_pNetworkDetect = nullptr;
  return 1;
}

int CAppMan::Update(void* sender, unsigned int msgId, unsigned int wParam, unsigned int lParam) {
  return OnMessage(sender, msgId, wParam, lParam);
}

int CAppMan::OnMessage(void* sender, unsigned int msgId, unsigned int wParam, unsigned int lParam) {
  if (msgId == kResultMessage && (lParam == 2 || lParam == 3 || lParam == 5 || lParam == 404))
    KMKNotifier::msgProc_wParam_lParam(KMKNotifier::kNetworkFailureMessage, wParam, lParam);
  return 0;
}

int CAppMan::Update(_kestu_vi::CVHttpClient* client, int event, void* data, unsigned int length,
                    _kestu_vi::tagHttpRequestInfo* info) {
  return OnHttpEvent(client, event, data, length, info);
}

int CAppMan::OnHttpEvent(_kestu_vi::CVHttpClient*, int, void*, unsigned int, _kestu_vi::tagHttpRequestInfo*) {
  return 0;
}

bool CAppMan::CopyFile(const CVString& source, const CVString& destination) {
  {
    CVFile existing;
    if (existing.Open(destination, CVFile::modeRead)) {
      existing.Close();
      CVFile::Remove(destination);
    }
  }
  std::vector<unsigned char> content;
  bool sourceRead = false;
  {
    CVFile in;
    if (in.Open(source, CVFile::modeRead)) {
      content.resize(in.GetLength());
      // An empty source counts as read without calling Read, since data() of an empty vector may
      // be null. A short read makes the final result false.
      sourceRead = content.empty() || in.Read(content.data(), static_cast<unsigned>(content.size())) == content.size();
      in.Close();
    }
  }
  CVFile out;
  if (!out.Open(destination, CVFile::modeWrite | CVFile::modeCreate)) return false;
  out.SeekToBegin();
  const unsigned written = content.empty() ? 0 : out.Write(content.data(), static_cast<unsigned>(content.size()));
  out.Close();
  // An empty source writes 0 of 0 bytes and succeeds. A source that did not open also ends at 0 of
  // 0, and only sourceRead tells the two apart.
  return sourceRead && written == content.size();
}

bool CAppMan::InstallResources(int* level) {
  CVString documents, resources;
  _kestu_vi::VDeviceAPI::GetDocumentPath(documents);
  _kestu_vi::VDeviceAPI::GetResourcePath(resources);
  const bool high = KMSDKDeviceInfo::retinaScreenScale() > 1.0;
  const CVString a = documents + CVString("cfg/") + CVString("a/");
  const CVString s = documents + CVString("cfg/") + CVString(high ? "h/" : "l/");
  for (const CVString* folder : {&a, &s})
    if (!CVFile::IsDirExist(*folder)) CVFile::CreateDirectory(*folder);
  // Both folders have been seen to by now, even when nothing is due. A level of 249 goes on to
  // copy, 250 does not, and a null level also stops here.
  if (!level || *level >= kInstalledLevel) return true;
  bool whole = CopyFile(resources + CVString("ResPack.rs"), a + CVString("ResPack.rs"));
  CVFile::Remove(a + CVString("ResPack.rs_new"));
  CVFile::Remove(a + CVString("ResPack.rs_svc"));
  // The copy stands left of && so that it runs even after an earlier one failed; the other way
  // round, the first failure would skip the rest.
  for (const char* style : {"mapstyle.sty", "satellitestyle.sty", "trafficstyle.sty"})
    whole = CopyFile(resources + CVString(style), a + CVString(style)) && whole;
  for (const char* config : {"DVDirectory", "DVHotcity", "DVVersion"}) {
    const CVString name(config);
    // The suffix only picks the source: DVVersion_Retina.cfg lands as cfg/h/DVVersion.cfg, so the
    // file names are the same in both folders.
    const CVString from = resources + name + CVString(high ? "_Retina.cfg" : ".cfg");
    whole = CopyFile(from, s + name + CVString(".cfg")) && whole;
  }
  *level = kInstalledLevel;
  return whole;
}
