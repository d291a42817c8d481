#include "kits/account/PEXOLib/Classes/PEXOInterfaceFactory.h"

#include <vector>

#include "kits/account/PEXOLib/Classes/PEXOMainManager.h"
#include "platform/foundation/settings.h"
#include "platform/foundation/text.h"
#include "platform/network/url.h"

using platform::foundation::Settings;

namespace PEXOHosts {

std::string host(const std::string& key, int env) {
  if (env < 1 || env > 3) env = 1;
  // The plain key follows the settings' own environment (and its overrides).
  std::string value = env == Settings::environment() ? Settings::stringForKey(key)
                                                     : Settings::stringForKey(key + ".env" + std::to_string(env));
  // The first test environment's pages lie on its account host at port 8000.
  if (value.empty() && env == 2 && key == "PEXO_MOBILE_HOST") {
    std::string name = hostName(host("PEXO_ACCOUNT_HOST", 2));
    size_t colon = name.rfind(':');
    if (colon != std::string::npos && name.find(']', colon) == std::string::npos) name.erase(colon);
    if (!name.empty()) value = "http://" + name + ":8000";
  }
  return value;
}

std::string hostName(const std::string& hostSetting) {
  size_t sep = hostSetting.find("://");
  std::string rest = sep == std::string::npos ? hostSetting : hostSetting.substr(sep + 3);
  return rest.substr(0, rest.find('/'));
}

bool isOriginOf(const std::string& url, std::initializer_list<const char*> keys, int env) {
  using platform::network::URL;
  for (const char* key : keys)
    if (URL::hasOriginIn(url, URL::originsOfHost(host(key, env)))) return true;
  return false;
}

}  // namespace PEXOHosts

namespace {

enum Role { kAccount, kMobile, kDevice, kAvatar, kAccountHttps };

struct Endpoint {
  std::string PEXOInterfaceFactory::*member;
  Role role;
  const char* path;
  bool pathAlways;  // the path also outside environments 1 to 3
};

const std::vector<Endpoint>& endpoints() {
  using F = PEXOInterfaceFactory;
  static const auto* table = new std::vector<Endpoint>{
      {&F::oauth_url, kAccount, "/ardelin/account/startlogin?display=native", false},
      {&F::qrcodeLoginApp2PcUrl, kAccount, "/v2/pexo/qrlogin?lp=pc", false},
      {&F::qrcodeLoginPc2AppUrl, kAccount, "/v2/pexo/qrlogin?lp=app", false},
      {&F::smsGetLoginUrl, kAccount, "/v2/pexo/smsgetlogin", false},
      {&F::deviceIdRegUrl, kDevice, "/vellid/device/reg", false},
      {&F::deviceIdForceRegUrl, kDevice, "/vellid/device/forcereg", false},
      {&F::deviceIdLoginUrl, kDevice, "/vellid/device/login", false},
      {&F::deviceIdInfoUrl, kDevice, "/vellid/device/info", false},
      {&F::sinaSSOLoginUrl, kAccountHttps, "/ardelin/account/ssologin", false},
      {&F::dynamicPassUrl, kAccount, "/v2/pexo/getdpass", false},
      {&F::uploadPortraitUrl, kAccount, "/v2/pexo/center/setportrait", false},
      {&F::getPortraitUrl, kAccount, "/v2/pexo/center/getportrait", false},
      {&F::fillUnameUrl, kAccount, "/v2/pexo/center/filluname", false},
      {&F::bindTelephoneUrl, kAccount, "", false},
      {&F::reloginUrl, kAccount, "/v2/pexo/login", false},
      {&F::fillAccountDomain, kMobile, "", false},
      {&F::fillaccount_url, kMobile, "/v2/?bindingaccount&showtype=phone&device=wap&adapter=apps", false},
      {&F::getVoiceIdUrl, kAccount, "/v2/pexo/getvoiceid", false},
      {&F::voiceLoginUrl, kAccount, "/v2/pexo/voicelogin", false},
      {&F::voiceSignUpUrl, kAccount, "/v2/pexo/regvoice", false},
      {&F::getUinfoUrl, kAccount, "/v2/pexo/center/getuinfo", false},
      {&F::c2bSyncLoginUrl, kAccount, "/v2/c2b-synclogin", false},
      {&F::getHistoricalAvatarUrl, kAvatar, "/sys/history", false},
      {&F::getHotAvatarListUrl, kAvatar, "/sys/portrait/hotitemlist", false},
      {&F::setHotAvatarUrl, kAvatar, "/sys/sethotitem", false},
      {&F::updateVoiceLuckNumberUrl, kAccount, "/v2/pexo/updatevoicepassword", false},
      {&F::getCaptchaUrl, kAccount, "/cgi-bin/genimage?", true},
      {&F::applyRegCodeUrl, kAccount, "/v2/pexo/applyregcode", true},
      {&F::phoneRegVerifyUrl, kAccount, "/v2/pexo/phoneregverify", true},
      {&F::regQuickUrl, kAccount, "/v2/pexo/reg/quick", true},
      {&F::accountNormalizationUrl, kMobile,
       "/v2/?bindingaccount&showtype=phone&device=wap&adapter=apps&simplify=1&clientfrom=native", true},
  };
  return *table;
}

// The account host with "https" as its scheme.
std::string overHttps(const std::string& host) {
  if (platform::foundation::text::hasPrefix(host, "http://")) return "https://" + host.substr(7);
  return host;
}

}  // namespace

std::shared_ptr<PEXOInterfaceFactory> PEXOInterfaceFactory::factory() {
  static auto* instance = [] {
    int env = PEXOMainManager::sharedManager()->environmentType();
    return new std::shared_ptr<PEXOInterfaceFactory>(std::make_shared<PEXOInterfaceFactory>(env == 0 ? 1 : env));
  }();
  return *instance;
}

PEXOInterfaceFactory::PEXOInterfaceFactory(int environment) {
  bool known = environment >= 1 && environment <= 3;
  std::string hosts[] = {PEXOHosts::host("PEXO_ACCOUNT_HOST", environment),
                         PEXOHosts::host("PEXO_MOBILE_HOST", environment),
                         PEXOHosts::host("PEXO_DEVICE_HOST", environment),
                         PEXOHosts::host("PEXO_AVATAR_HOST", environment), std::string()};
  hosts[kAccountHttps] = overHttps(hosts[kAccount]);
  for (const auto& e : endpoints()) {
    if (e.role == kAccountHttps && !known) continue;
    std::string& value = this->*e.member;
    value = hosts[e.role];
    if (known || e.pathAlways) value += e.path;
  }
}

std::shared_ptr<PEXOURLFactory> PEXOURLFactory::factory() {
  static auto* instance = new std::shared_ptr<PEXOURLFactory>(std::make_shared<PEXOURLFactory>());
  return *instance;
}

std::string PEXOURLFactory::urlStringByPath(const std::string& path, int environment) {
  if (environment < 1 || environment > 3) return "http://" + path;
  return PEXOHosts::host("PEXO_MOBILE_HOST", environment) + path;
}

std::string PEXOURLFactory::domainName(int environment) {
  return PEXOHosts::hostName(PEXOHosts::host("PEXO_MOBILE_HOST", environment));
}

std::string PEXOURLFactory::getUrlStringByPath(const std::string& path) const {
  return urlStringByPath(path, PEXOMainManager::sharedManager()->environmentType());
}

std::string PEXOURLFactory::getCurrentDomainName() const {
  return domainName(PEXOMainManager::sharedManager()->environmentType());
}
