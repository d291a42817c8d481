// The application's environment: the bundle's settings, the production/test
// choice, the current user, the push token and binding, the bound phone, and
// the start-up configuration of the log and the kits.
//
// Main thread. One instance for the life of the process.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/notification_center.h"
#include "platform/foundation/value.h"

class FQUser;  // the service models (data layer)
class FQPush;

class Env {
 public:
  static std::shared_ptr<Env> sharedEnv();

  // Production unless "Offline Debug" is true, inverted when the user
  // default "revert" is true.
  static bool decideIsProd();
  // The same rule on given values ("Offline Debug" may be absent: null).
  static bool decideIsProd(const platform::foundation::Value& offlineDebug, bool revert);

  // A setting of the bundle's information dictionary (with its "--set"
  // override); null for any other key, secrets included.
  platform::foundation::Value getSysProWithKey(std::string_view key) const;

  // The signed-in user: an empty user from creation on, which the sign-in
  // screens and the user replies fill.
  std::shared_ptr<FQUser> currentUser() const { return currentUser_; }
  void setCurrentUser(std::shared_ptr<FQUser> user) { currentUser_ = std::move(user); }
  const std::optional<std::string>& deviceToken() const { return deviceToken_; }
  void setDeviceToken(std::optional<std::string> token) { deviceToken_ = std::move(token); }
  std::shared_ptr<FQPush> pushModel() const { return pushModel_; }
  void setPushModel(std::shared_ptr<FQPush> model) { pushModel_ = std::move(model); }
  // "" until a phone is bound.
  const std::string& bindPhone() const { return bindPhone_; }
  void setBindPhone(std::string phone) { bindPhone_ = std::move(phone); }
  bool isProd() const { return isProd_; }
  // "Device:<model>,OS:iOS <version>".
  const std::string& OSVersion() const { return OSVersion_; }
  const platform::foundation::Value& bundleDic() const { return bundleDic_; }

  // Start-up: log, account kit, statistics kit, social kit, then the
  // Documents path on the console.
  void initAllConfig();
  // Starts the trace log and packs the log folder into the zip.
  void initLog();
  // "test.zip" in the temporary folder with every file of the log folder;
  // failures are silent.
  void zip();
  void initPEXOConfig();
  void initMobStat();
  void initSocailShare();

  // Where zip() writes.
  static std::string zipPath();

  Env(const Env&) = delete;
  Env& operator=(const Env&) = delete;

 private:
  Env();

  std::shared_ptr<FQUser> currentUser_;
  // Points announced ("ADD-SCORE") go to the current user, so a screen
  // made later shows them too.
  std::shared_ptr<platform::foundation::Observation> pointsObservation_;
  platform::foundation::Value bundleDic_;
  std::optional<std::string> deviceToken_;
  std::shared_ptr<FQPush> pushModel_;
  std::string bindPhone_;
  bool isProd_ = true;
  std::string OSVersion_;
};
