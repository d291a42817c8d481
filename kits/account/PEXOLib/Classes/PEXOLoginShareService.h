// The shared login store: the current account and the accounts signed in on
// this application (keychain items of the application's own group), up to
// five recent accounts shared with the maker's other applications through
// the keychain group "<team>.com.kestu.shareLoginAccount", the silent
// sign-in account, the group's device id, this application's device token
// and the login action info per account. Every record holds the JSON text
// AES-256 encrypted under PEXO_SHARE_AES_KEY / PEXO_SHARE_AES_IV, the form
// the other applications read; what keeps the tokens is the keychain's own
// seal. The current account and the local list that earlier versions kept
// in user defaults ("pexo_current_login_model_key",
// "pexo_local_login_model_list_key") move to the keychain on first use and
// leave the defaults.
//
// Accounts match by uid read as a 64-bit number ("007" is "7"). Every
// operation fetches the keychain afresh (another application may have
// written) and runs under one recursive lock of the process. The silent
// sign-in's delegate call runs on the main thread after that lock is
// released. Any thread.
//
// Created on first use and never destroyed.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kits/account/PEXOLib/Classes/PEXOLoginModel.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/value.h"

class PEXOLoginShareService {
 public:
  using Model = std::shared_ptr<PEXOTOLoginModel>;
  using Models = std::vector<Model>;

  static std::shared_ptr<PEXOLoginShareService> sharedInstance();

  // Team identifier of the application (from a probe item; "Q4TR7ZL2XW"
  // when it cannot be read) and the shared group. Computed once.
  std::string teamIdentifier();
  std::string accessGroup();

  // The group's device id (made and saved by the first application that asks).
  std::optional<std::string> PEXOUDID();
  static std::string generateUDID();

  Model readCurrentLoginModel();
  bool saveCurrentLoginModel(const Model& model);
  bool removeCurrentLoginModel();
  void updateCurrentLoginModel(const Model& model);
  Models readLocalLoginModelList();
  bool addLocalLoginModel(const Model& model);
  bool removeLocalLoginModel(const Model& model);
  // Every shared model, in stored order; nothing when the item is missing or unreadable.
  std::optional<Models> readAllSharedLoginModels();
  // The shared models that are not in the local list.
  Models readSharedLoginModels();
  bool addSharedLoginModel(const Model& model);
  bool updateSharedLoginModel(const Model& model);
  bool removeSharedLoginModel(const Model& model);
  bool saveSilenceLoginModel(const Model& model);
  Model readSilenceLoginModel();
  bool removeSilenceLoginModel();
  void openSelectShareMode();
  // On each entry into the foreground: a silent sign-in in share mode 2.
  void autoSilenceLogin();
  // Reconciles the current and local models with the shared list; may sign
  // in silently with the first shared account.
  void syncLoginModelInfo();
  bool saveDeviceToken(const std::string& token);
  std::optional<std::string> readDeviceToken();
  bool clearDeviceToken();
  bool saveLoginActionInfo(const platform::foundation::Value& entry);
  platform::foundation::Value readLoginActionInfoByUid(const std::string& uid);
  // Drops the account's entry (its encrypted password with it); NO for an
  // empty uid or a keychain failure.
  bool removeLoginActionInfoByUid(const std::string& uid);

  static bool checkTOLoginModelIsValid(const Model& model);

  PEXOLoginShareService() = default;
  PEXOLoginShareService(const PEXOLoginShareService&) = delete;
  PEXOLoginShareService& operator=(const PEXOLoginShareService&) = delete;

 private:
  class Guard;
  void onForeground(const platform::foundation::Notification&);
  struct Item {
    const char* service;
    const char* account;
  };
  // Keychain, in the shared group unless another group is given.
  int fetch(const Item& item, platform::foundation::Bytes* data, const std::string& group = {});
  bool save(const Item& item, const platform::foundation::Bytes& data, const std::string& group = {});
  bool saveObject(const Item& item, const platform::foundation::Value& object, const std::string& group = {});
  // The application's own group.
  std::string ownGroup();
  bool saveEmpty(const Item& item);
  // The decrypted object; null when missing (the empty item is created) or unreadable.
  platform::foundation::Value readObject(const Item& item, bool* exists);
  Models sharedList(int* status);
  bool changeSharedList(const Model& model, bool onlyWhenShared, bool trim);
  // The current model and the local list, by their former user-default key:
  // keychain items of the application's own group.
  platform::foundation::Value readLocal(const char* key);
  bool writeLocal(const char* key, const platform::foundation::Value& object);
  bool removeLocal(const char* key);
  // Moves values that earlier versions left in user defaults to the keychain.
  void migrateFromDefaults();
  void handleSilenceLoginSucceed(const std::shared_ptr<PEXOLoginModel>& model);

  std::recursive_mutex mu_;
  int depth_ = 0;                                              // under mu_
  std::vector<std::shared_ptr<PEXOLoginModel>> silentLogins_;  // under mu_, told after release
  std::once_flag teamOnce_;
  std::string teamIdentifier_;
};
