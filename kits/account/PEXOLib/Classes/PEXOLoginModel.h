// Login models: the account as the host application receives it
// (PEXOLoginModel), the transfer model that the shared login store keeps
// (PEXOTOLoginModel), the voice-print identity and the list of accounts that
// signed in with the device token.
//
// Fields are optional texts: a missing value is left out of toDictionary.
// A model is used by one thread at a time, except the transfer model's
// portrait, which is locked.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/value.h"

using PEXOText = std::optional<std::string>;

class PEXOLoginModel {
 public:
  PEXOText uname, ksuss, ptoken, stoken, displayname, uid, oauthType, app, os_headImgURLString;

  // Nothing for a null dictionary; the nine fields read through stringFromObject.
  static std::shared_ptr<PEXOLoginModel> initWithDictionary(const platform::foundation::Value& dict);
  // Keys "uname", "ksuss", "ptoken", "stoken", "uid", "displayname", "app",
  // "os_type", "os_headimgurl", in that order.
  platform::foundation::Value toDictionary() const;
  std::string description() const { return toDictionary().description(); }
  std::shared_ptr<PEXOLoginModel> copy() const { return std::make_shared<PEXOLoginModel>(*this); }
  // Text of a dictionary value; a text equal to "(null)" in any case is nothing.
  static PEXOText stringFromObject(const platform::foundation::Value& object);
};

class PEXOTOLoginModel {
 public:
  PEXOText uname, email, phonenum, ksuss, ptoken, stoken, displayname, uid, oauthType, app,
      os_headImgURLString;

  PEXOTOLoginModel() = default;
  PEXOTOLoginModel(const PEXOTOLoginModel& other);
  PEXOTOLoginModel& operator=(const PEXOTOLoginModel&) = delete;

  static std::shared_ptr<PEXOTOLoginModel> initWithDictionary(const platform::foundation::Value& dict);
  // Keys "uname", "portrait", "ksuss", "ptoken", "stoken", "uid",
  // "displayname", "app", "os_type", "phonenum", "email", "os_headimgurl".
  platform::foundation::Value toDictionary() const;
  std::string description() const { return toDictionary().description(); }
  // A copy whose portrait is the stamped address.
  std::shared_ptr<PEXOTOLoginModel> copy() const { return std::make_shared<PEXOTOLoginModel>(*this); }
  // The stored address with a fresh "?cdnversion=<seconds>" stamp (an old
  // stamp is cut off the stored value first); empty or missing as stored.
  PEXOText portrait() const;
  void setPortrait(PEXOText portrait);
  // Text of a dictionary value ("(null)" stays).
  static PEXOText stringFromObject(const platform::foundation::Value& object);

 private:
  mutable std::mutex portraitMu_;
  mutable PEXOText portrait_;
};

class PEXOVoiceInfo {
 public:
  PEXOText voiceDisplayname, voiceUid, voiceEncryptedUid, voiceAuthsid, voiceToken;
  bool voiceNeedVerify = false;
  bool isVoiceUser = false;
  int64_t luckNumber = 0;

  // Reads "displayname", "uid", "id", "authsid", "token", "needverify",
  // "voice", "lucknumber"; a null dictionary gives empty fields.
  static std::shared_ptr<PEXOVoiceInfo> initWithDictionary(const platform::foundation::Value& dict);
  // Written under other keys ("voiceDisplayname", ...): not read back.
  platform::foundation::Value toDictionary() const;
  std::string description() const { return toDictionary().description(); }
};

// Account ids that signed in with the device token, in the user default
// "pexo_device_login_map_key". Any thread.
class PEXODeviceLoginMap {
 public:
  static void registerLoginModel(const PEXOText& uid);
  static void unregisterLoginModel(const PEXOText& uid);
  static bool modelFromDeviceLogin(const PEXOText& uid);
  template <typename Model>
  static void registerLoginModel(const std::shared_ptr<Model>& m) { registerLoginModel(m ? m->uid : PEXOText()); }
  template <typename Model>
  static void unregisterLoginModel(const std::shared_ptr<Model>& m) { unregisterLoginModel(m ? m->uid : PEXOText()); }
  template <typename Model>
  static bool modelFromDeviceLogin(const std::shared_ptr<Model>& m) { return modelFromDeviceLogin(m ? m->uid : PEXOText()); }
};
