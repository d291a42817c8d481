#include "map/sdk/src/KMKMapManager.h"

#include <cstdint>
#include <cstdio>

#include "map/engine/dev/inc/vi/vos/VCMMap.h"
#include "map/engine/dev/inc/vi/vos/VDeviceAPI.h"
#include "map/engine/dev/inc/vi/vos/VFile.h"
#include "map/engine/dev/src/app/map/core/AppMan.h"
#include "map/engine/dev/src/app/map/core/systemConfigModel.h"
#include "map/sdk/src/kit/KMKEngineStartup.h"
#include "map/sdk/src/kit/KMMapViewManager.h"
#include "platform/foundation/console.h"
#include "platform/foundation/files.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/settings.h"
#include "platform/foundation/text.h"
#include "platform/network/reachability.h"
#include "platform/network/url.h"

namespace pf = platform::foundation;
namespace pn = platform::network;
using _kestu_vi::CVString;

namespace {

// The current resource version as "%f" makes it.
std::string CurrentResourceVersion() {
  char text[32];
  std::snprintf(text, sizeof text, "%f", 1.0);
  return text;
}

// The host name of the reachability host setting (a URL or a bare name).
std::string ReachabilityHostName() {
  const std::string setting = pf::Settings::stringForKey("MAP_REACHABILITY_HOST");
  if (auto url = pn::URL::parse(setting); url && !url->host().empty()) return url->host();
  return setting;
}

// A digest of the bundle's resource files as hex text (64-bit FNV-1a over
// each name and its bytes), so a changed bundle is installed again.
std::string BundleDigest() {
  CVString resources;
  _kestu_vi::VDeviceAPI::GetResourcePath(resources);
  const std::string folder = _kestu_vi::CVCMMap::UnicodeToUtf8String(resources);
  uint64_t h = 14695981039346656037ull;
  auto mix = [&h](unsigned char c) { h = (h ^ c) * 1099511628211ull; };
  for (const char* name : {"ResPack.rs", "mapstyle.sty", "satellitestyle.sty", "trafficstyle.sty", "DVDirectory.cfg",
                           "DVDirectory_Retina.cfg", "DVHotcity.cfg", "DVHotcity_Retina.cfg", "DVVersion.cfg",
                           "DVVersion_Retina.cfg"}) {
    for (const char* c = name; *c; ++c) mix(static_cast<unsigned char>(*c));
    mix(0);
    for (char c : pf::FileManager::contentsAtPath(folder + name).value_or("")) mix(static_cast<unsigned char>(c));
    mix(0);
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  return text;
}

void CheckResources() {
  CVString documents;
  _kestu_vi::VDeviceAPI::GetDocumentPath(documents);
  const bool present = _kestu_vi::CVFile::IsFileExist(documents + CVString("cfg/a/ResPack.rs"));
  const std::string current = CurrentResourceVersion();
  // The bundle the installed copies came from: an updated program's bundle
  // is installed again although the version stays 1.0.
  const std::string digestPath = _kestu_vi::CVCMMap::UnicodeToUtf8String(documents) + "cfg/a/bundle.sum";
  const std::string digest = BundleDigest();
  auto settings = systemConfigModel::getInstance();
  if (present && settings->getStringValuebyKey(KMKMapManager::kResourceVersionKey) >= std::stof(current) &&
      pf::FileManager::contentsAtPath(digestPath) == digest) {
    // Up to date: the folders only, in case they went.
    int installed = CAppMan::kInstalledLevel;
    CAppMan::InstallResources(&installed);
    return;
  }
  int level = 0;
  // A broken install is not recorded, so the next start repeats it.
  if (CAppMan::InstallResources(&level) &&
      settings->setStringValue_byKey(current, KMKMapManager::kResourceVersionKey))
    pf::FileManager::writeAtomically(digestPath, digest);
}

}  // namespace

KMKMapManager::KMKMapManager() {
  auto center = KMKNotificationCenter::sharedInstance().defaultCenter();
  center->addObserver(
      this, [this](const pf::Notification& n) { reachabilityChanged(n); }, KMKNetworkReachabilityChangedNotification);
  reachability_ = pn::Reachability::reachabilityWithHostName(ReachabilityHostName());
  // The watcher posts on the kit's centre only, on the main run loop.
  std::weak_ptr<pn::Reachability> watcher = reachability_;
  reachabilityToken_ = pn::Reachability::addObserver([watcher](pn::NetworkStatus) {
    if (auto w = watcher.lock())
      KMKNotificationCenter::sharedInstance().defaultCenter()->postNotificationName(
          KMKNetworkReachabilityChangedNotification, w);
  });
  CheckResources();
  CAppMan::GetInstance()->Init();
  // The phone info starts with "net" 0; the kind the device is on now
  // replaces it at once rather than at the first change.
  SetNetworkKind(reachability_.get());
  kmk::StartMapEngine();
}

KMKMapManager::~KMKMapManager() {
  KMKNotificationCenter::sharedInstance().defaultCenter()->removeObserver(this,
                                                                          KMKNetworkReachabilityChangedNotification);
  pn::Reachability::removeObserver(reachabilityToken_);
  stop();
  CAppMan::GetInstance()->ReleaseComponents();
}

bool KMKMapManager::start_generalDelegate(const std::string& key, std::weak_ptr<KMKGeneralDelegate> delegate) {
  if (!CAppMan::GetInstance()->Start()) return false;
  delegate_ = std::move(delegate);
  started_ = true;
  pf::Console::log("map kit started: engine 2.5.0, HTTP layer on");
  // The first map control, which the first map view (and offline use)
  // shares, is ready from the start and sends one usage report: the
  // application never calls a map view's viewWillAppear, the other sender,
  // so without this one the kit's use would never be reported.
  if (auto* control = KMMapViewManager::sharedInstance().creatFirstMapControl()) control->SendUsageReport();
  return true;
}

bool KMKMapManager::stop() {
  CAppMan::GetInstance()->Stop();
  started_ = false;
  return true;
}

void KMKMapManager::reachabilityChanged(const pf::Notification& notification) {
  SetNetworkKind(notification.objectAs<pn::Reachability>().get());
}

// "net" of every map request: 1 Wi-Fi, 2 cellular, 0 none (also without a
// watcher).
void KMKMapManager::SetNetworkKind(const pn::Reachability* watcher) {
  int kind = 0;
  if (watcher) {
    switch (watcher->currentReachabilityStatus()) {
      case pn::NetworkStatus::ReachableViaWiFi:
        kind = 1;
        break;
      case pn::NetworkStatus::ReachableViaWWAN:
        kind = 2;
        break;
      default:
        kind = 0;
    }
  }
  char text[16];
  std::snprintf(text, sizeof text, "%d", kind);
  CAppMan::GetInstance()->SetMemCacheValue(CVString("net"), CVString(text));
}

std::string KMKMapManager::encodeDictionary(const pf::Value& dictionary) {
  std::string body;
  if (!dictionary.isDictionary()) return body;
  for (const auto& [key, value] : dictionary.dictionaryItems()) {
    if (!body.empty()) body += '&';
    body += pf::text::encodeQueryValue(key) + "=" + pf::text::encodeQueryValue(value.stringValue());
  }
  return body;
}
