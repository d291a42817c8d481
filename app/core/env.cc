#include "app/core/env.h"

#include <minizip/zip.h>

#include <sys/stat.h>

#include <cstdio>

#include "app/core/fq_models.h"
#include "app/core/util/device_util.h"
#include "app/core/util/log_helper.h"
#include "kits/account/PEXOLib/Classes/PEXOCache/PEXOCacheService.h"
#include "kits/account/PEXOLib/Classes/PEXOMainManager.h"
#include "kits/social/KSSocialShareSDK_Internal.h"
#include "kits/stats/KestuMobStat.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/console.h"
#include "platform/foundation/files.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/settings.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/wechat_kit.h"

using platform::foundation::FileManager;
using platform::foundation::Settings;
using platform::foundation::Value;

std::shared_ptr<Env> Env::sharedEnv() {
  static std::shared_ptr<Env> instance(new Env);
  return instance;
}

bool Env::decideIsProd() {
  return decideIsProd(Settings::valueForKey("Offline Debug"),
                      platform::foundation::UserDefaults::standard()->boolForKey("revert"));
}

bool Env::decideIsProd(const Value& offlineDebug, bool revert) {
  bool prod = !offlineDebug.boolValue();
  return revert ? !prod : prod;
}

Env::Env() {
  currentUser_ = std::make_shared<FQUser>();
  pointsObservation_ = platform::foundation::NotificationCenter::defaultCenter()->addObserverForName(
      "ADD-SCORE", nullptr, [this](const platform::foundation::Notification& n) {
        auto points = n.objectAs<Value>();
        if (!points || !currentUser_) return;
        currentUser_->giftScore += int32_t(points->intValue());
        currentUser_->qw_score += int32_t(points->intValue());
      });
  bundleDic_ = platform::foundation::Bundle::main()->infoDictionary();
  isProd_ = decideIsProd();
  // The settings layer picks the .prod / .test variants by the same choice.
  Settings::setProduction(isProd_);
  char os[64];
  std::snprintf(os, sizeof os, "%.1f", static_cast<double>(DeviceUtil::getIOSVersion()));
  OSVersion_ = "Device:" + DeviceUtil::getDeviceType() + ",OS:iOS " + os;
  LogHelper::log_as_fromTag(OSVersion_, LogHelper::kInfo, "Env");
}

Value Env::getSysProWithKey(std::string_view key) const {
  // Keys of the information dictionary only, as the settings layer reads them
  // (so "--set" overrides apply); secrets are never answered.
  if (!bundleDic_.contains(key) || Settings::isSecret(key)) return Value();
  return Settings::valueForKey(key);
}

void Env::initAllConfig() {
  initLog();
  initPEXOConfig();
  initMobStat();
  initSocailShare();
  platform::foundation::Console::log("*****Document Path***********\r\n" +
                                     platform::foundation::Sandbox::documentsPath());
}

void Env::initLog() {
  LogHelper::start();
  LogHelper::log_as_fromTag("App starting", LogHelper::kInfo, "Env");
  LogHelper::log_as_fromTag("Starting usage statistics", LogHelper::kInfo, "Env");
  zip();
}

std::string Env::zipPath() { return platform::foundation::Sandbox::tmpPath() + "/test.zip"; }

void Env::zip() {
  std::string path = zipPath();
  std::string folder = LogHelper::logFolder();
  FileManager::createDirectory(platform::foundation::Sandbox::tmpPath());
  // The archive holds the trace files: the owner's alone (made so before
  // minizip opens it, which keeps the mode).
  if (!platform::foundation::FileHandle::createForWriting(path, 0600)) return;
  ::chmod(path.c_str(), 0600);
  zipFile zf = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  if (!zf) return;
  for (const auto& name : FileManager::contentsOfDirectory(folder)) {
    std::string file = folder + "/" + name;
    if (FileManager::isDirectory(file)) continue;
    auto bytes = FileManager::contentsAtPath(file);
    if (!bytes) continue;
    zip_fileinfo info{};
    if (zipOpenNewFileInZip64(zf, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                              Z_DEFAULT_COMPRESSION, bytes->size() >= 0xffffffffu) != ZIP_OK)
      continue;
    zipWriteInFileInZip(zf, bytes->data(), static_cast<unsigned>(bytes->size()));
    zipCloseFileInZip(zf);
  }
  if (zipClose(zf, nullptr) == ZIP_OK)
    platform::foundation::Console::log("Create zip file success.");
}

void Env::initPEXOConfig() {
  PEXOCacheService::install();
  auto pexo = PEXOMainManager::sharedManager();
  pexo->setEnvironmentType(1);
  pexo->setAppid("1");
  pexo->setTpl("wwdemo");
  pexo->setPackageSign(Settings::stringForKey("PEXO_PACKAGE_SIGN"));
  pexo->setDeviceIdEncryptKey(Settings::stringForKey("PEXO_DEVICE_ID_ENCRYPT_KEY"));
  pexo->setImei(std::string(15, '0'));
  pexo->setAppkey(Settings::stringForKey("PEXO_APP_KEY"));
  pexo->setAppName("Wendrel");
  pexo->setLoginShareMode(3);
  pexo->setWebNavigationBarHidden(false);
  pexo->syncCacheOnCompletion_error(
      [] { LogHelper::log_as_fromTag("sync cache success", LogHelper::kInfo, "Env"); },
      [](const std::string&) { LogHelper::log_as_fromTag("sync cache fail", LogHelper::kError, "Env"); });
  pexo->clearLoginOptions();
  pexo->addLoginOption(0);
  pexo->addLoginOption(3);
  pexo->addLoginOption(6);
}

void Env::initMobStat() {
  auto stat = KestuMobStat::defaultStat();
  stat->setEnableExceptionLog(false);
  stat->setLogStrategy(0);
  stat->setLogSendInterval(1);
  stat->setLogSendWifiOnly(true);
  stat->setSessionResumeInterval(60);
  stat->startWithAppId(Settings::stringForKey("MOBSTAT_APP_KEY"));
}

void Env::initSocailShare() {
  KSSocialShareSDK_Internal::registerApiKey_supportSharePlatforms(
      Settings::stringForKey("KS_API_KEY"),
      std::vector<std::string>{"sinaweibo", "qqweibo", "qqdenglu", "kaixin", "weixin_session",
                               "weixin_timeline", "qqfriend", "email", "sms", "renren"});
  KSSocialShareSDK_Internal::registerQQApp_enableSSO(Settings::stringForKey("KS_QQ_APP_ID"), false);
  KSSocialShareSDK_Internal::setAnimationTime(0.25);
  // The WeChat kit the application carries, then its app id.
  platform::ui::wechat::installKit();
  KSSocialShareSDK_Internal::registerWXApp("wx" + Settings::stringForKey("KS_WECHAT_APP_ID"));
  KSSocialShareSDK_Internal::installKitShareMenu();
}
