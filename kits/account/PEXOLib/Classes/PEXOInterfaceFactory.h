// Addresses of the account service per environment (1 online, 2 and 3 the
// test environments). Each environment has four hosts, settings stored with
// their scheme (and port): PEXO_ACCOUNT_HOST, PEXO_MOBILE_HOST,
// PEXO_DEVICE_HOST, PEXO_AVATAR_HOST, read as "KEY.env<N>".
#pragma once

#include <initializer_list>
#include <memory>
#include <string>

// The host settings of one environment. Any thread.
namespace PEXOHosts {
// The setting's value for environment env (1, 2 or 3; other values read as 1).
std::string host(const std::string& key, int env);
// host[:port] of a host setting, without scheme.
std::string hostName(const std::string& hostSetting);
// Whether url's whole origin (scheme, host, port) is one of the host settings
// keys of environment env, as configured or, for an http host, its https form.
bool isOriginOf(const std::string& url, std::initializer_list<const char*> keys, int env);
}  // namespace PEXOHosts

// The full address of every service call; made once, read from any thread.
class PEXOInterfaceFactory {
 public:
  // Built on first use for the façade's environment at that moment (0 as 1).
  static std::shared_ptr<PEXOInterfaceFactory> factory();
  // The table of one environment; another value than 1, 2 and 3 gives the
  // online hosts without the paths.
  explicit PEXOInterfaceFactory(int environment);
  static std::shared_ptr<PEXOInterfaceFactory> initWithEnvironment(int environment) {
    return std::make_shared<PEXOInterfaceFactory>(environment);
  }

  std::string oauth_url, qrcodeLoginApp2PcUrl, qrcodeLoginPc2AppUrl, smsGetLoginUrl, deviceIdRegUrl,
      deviceIdForceRegUrl, deviceIdLoginUrl, deviceIdInfoUrl, sinaSSOLoginUrl, dynamicPassUrl,
      uploadPortraitUrl, getPortraitUrl, fillUnameUrl, bindTelephoneUrl, reloginUrl, fillAccountDomain,
      fillaccount_url, getVoiceIdUrl, voiceLoginUrl, voiceSignUpUrl, getUinfoUrl, c2bSyncLoginUrl,
      getHistoricalAvatarUrl, getHotAvatarListUrl, setHotAvatarUrl, updateVoiceLuckNumberUrl, getCaptchaUrl,
      applyRegCodeUrl, phoneRegVerifyUrl, regQuickUrl, accountNormalizationUrl;
};

// Page addresses on the mobile page host of the façade's current environment.
class PEXOURLFactory {
 public:
  static std::shared_ptr<PEXOURLFactory> factory();
  // The mobile page host of the current environment followed by path.
  std::string getUrlStringByPath(const std::string& path) const;
  // host[:port] of that host: the cookie domain of the web view.
  std::string getCurrentDomainName() const;
  // The same for a given environment.
  static std::string urlStringByPath(const std::string& path, int environment);
  static std::string domainName(int environment);
};
