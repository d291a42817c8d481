#include "kits/social/KSSocialConfig.h"

#include <mutex>

namespace {
std::mutex& configMu() {
  static std::mutex mu;
  return mu;
}
std::shared_ptr<KSSocialConfig>& configSlot() {
  static std::shared_ptr<KSSocialConfig> slot;
  return slot;
}
}  // namespace

std::shared_ptr<KSSocialConfig> KSSocialConfig::currentConfig() {
  std::lock_guard lock(configMu());
  auto& slot = configSlot();
  if (!slot) slot = std::make_shared<KSSocialConfig>();
  return slot;
}

void KSSocialConfig::destroyConfig() {
  std::lock_guard lock(configMu());
  configSlot().reset();
}

const std::vector<std::string>& KSSocialConfig::fullAuthPlatforms() {
  static const std::vector<std::string> kList = {"sinaweibo", "qqweibo", "qqdenglu", "renren",
                                                 "kaixin"};
  return kList;
}

const std::vector<std::string>& KSSocialConfig::fullSharePlatforms() {
  static const std::vector<std::string> kList = {
      "sinaweibo", "qqweibo",  "qqdenglu", "renren", "kaixin", "weixin_session",
      "weixin_timeline", "qqfriend", "sms", "email", "copy", "ravlo"};
  return kList;
}

bool KSSocialConfig::isSDKAvailable() const {
  return !apiKey.empty() && supportPlatforms.count() > 0;
}
