// Account centre (user name, portrait, user information, avatars) and the
// voice print.
#include <cmath>

#include "kits/account/PEXOLib/Classes/PEXOEncryptionHelper.h"
#include "kits/account/PEXOLib/Classes/PEXOInterfaceFactory.h"
#include "kits/account/PEXOLib/Classes/PEXOJSONUtility.h"
#include "kits/account/PEXOLib/Classes/PEXOLoginService.h"
#include "kits/account/PEXOLib/Classes/PEXOMainManager.h"
#include "kits/account/PEXOLib/Classes/PEXOServiceSupport.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/text.h"
#include "platform/foundation/user_defaults.h"

namespace fnd = platform::foundation;
using fnd::Value;
using NSDictionary_PEXODictionaryAddition::integerForKey;
using NSDictionary_PEXODictionaryAddition::stringForKey;
using PEXOServiceSupport::filled;
using PEXOServiceSupport::setNonEmpty;
using PEXOServiceSupport::setText;

namespace {

std::shared_ptr<PEXOInterfaceFactory> urls() { return PEXOInterfaceFactory::factory(); }

Value centreParams() {
  auto m = PEXOMainManager::sharedManager();
  Value p = Value::dictionary();
  setNonEmpty(p, "appid", m->appid());
  setNonEmpty(p, "tpl", m->tpl());
  p.set("clientid", PEXOServiceSupport::clientid());
  return p;
}

// The decrypted text of a voice answer's field, under the voice key.
std::optional<std::string> voiceDecrypt(const Value& answer, const char* key) {
  auto helper = PEXOEncryptionHelper::sharedInstance();
  helper->setAESKey(PEXOLoginService::getVoiceAESKey());
  auto field = stringForKey(answer, key);
  if (!field) return std::nullopt;
  auto text = helper->AES128Decrypt(*field);
  if (!text) return std::nullopt;
  return fnd::text::trimWhitespaceAndNewlines(*text);
}

PEXODictBlock answerError(PEXOErrorBlock failure) {
  return [failure](const Value& d) { PEXOCall(failure, PEXOErrorObject{"", integerForKey(d, "errno"), d}); };
}

}  // namespace

bool PEXOLoginService::fillUname_loginModel_onCompletion_onError(const std::string& uname,
                                                                 const std::shared_ptr<PEXOLoginModel>& model,
                                                                 PEXODictBlock completion, PEXODictBlock error) {
  if (uname.empty() || !model) return false;
  Value p = centreParams();
  setText(p, "ptoken", model->ptoken);
  setText(p, "ksuss", model->ksuss);
  p.set("username", uname);
  auto self = shared_from_this();
  postRequestWithURL_params_onCompletion_onError(
      urls()->fillUnameUrl, p,
      [self, completion, error](const Value& answer) {
        if (integerForKey(answer, "errno") != 110000) {
          PEXOCall(error, answer);
          return;
        }
        self->fillUnameWithLoginModel(PEXOLoginModel::initWithDictionary(answer));
        PEXOCall(completion, answer);
      },
      error);
  return true;
}

bool PEXOLoginService::uploadPortrait_mimeType_loginModel_onCompletion_onError(
    const Bytes& image, const std::string& mimeType, const std::shared_ptr<PEXOLoginModel>& model,
    PEXODictBlock completion, PEXODictBlock error) {
  if (image.empty() || mimeType.empty() || !model) return false;
  Value p = centreParams();
  setText(p, "ptoken", model->ptoken);
  setText(p, "stoken", model->stoken);
  setText(p, "ksuss", model->ksuss);
  postFileWithURL_fileData_mimeType_params_onCompletion_onError(urls()->uploadPortraitUrl, image, mimeType, p,
                                                                std::move(completion), std::move(error));
  return true;
}

bool PEXOLoginService::getPortraitInfo_onCompletion_onError(const std::shared_ptr<PEXOLoginModel>& model,
                                                            PEXODictBlock completion, PEXODictBlock error) {
  if (!model) return false;
  Value p = centreParams();
  setText(p, "ptoken", model->ptoken);
  setText(p, "ksuss", model->ksuss);
  postZeroOnly(urls()->getPortraitUrl, p, true, std::move(completion), std::move(error));
  return true;
}

bool PEXOLoginService::getUserInfo_onCompletion_onError(const std::string& ksuss, PEXODictBlock completion,
                                                        PEXODictBlock error) {
  if (ksuss.empty()) return false;
  auto m = PEXOMainManager::sharedManager();
  Value p = Value::dict({{"ksuss", ksuss}});
  setNonEmpty(p, "appid", m->appid());
  setNonEmpty(p, "tpl", m->tpl());
  postZeroOnly(urls()->getUinfoUrl, p, true, std::move(completion), std::move(error));
  return true;
}

bool PEXOLoginService::syncLoginModelWithKsuss_ptoken_app_onCompletion_onError(const std::string& ksuss,
                                                                               const PEXOText& ptoken,
                                                                               const PEXOText& app,
                                                                               PEXODictBlock completion,
                                                                               PEXODictBlock error) {
  if (ksuss.empty() || !ptoken || !app || app->empty()) return false;
  auto self = shared_from_this();
  return getUserInfo_onCompletion_onError(
      ksuss,
      [self, ksuss, ptoken, app, completion](const Value& answer) {
        auto model = std::make_shared<PEXOLoginModel>();
        model->uid = stringForKey(answer, "userid");
        model->uname = stringForKey(answer, "username");
        model->displayname = stringForKey(answer, "displayname");
        model->ksuss = ksuss;
        model->ptoken = ptoken;
        model->app = app;
        self->unsharedLoginWithLoginModel(model);
        PEXOCall(completion, model->toDictionary());
      },
      error);
}

bool PEXOLoginService::ksRSAEncrypt_onCompletion_onError(const std::string& text, PEXODictBlock completion,
                                                         PEXODictBlock error) {
  if (text.empty()) return false;
  auto self = shared_from_this();
  certFilterOnCompletion([self, text, completion, error] {
    auto result = PEXOEncryptionHelper::sharedInstance()->encryptString_certFilePath(text, self->certPath());
    if (!result) {
      PEXOCall(error, PEXOServiceSupport::serviceErrorDictionary());
      return;
    }
    PEXOCall(completion, Value::dict({{"result", *result}}));
  });
  return true;
}

void PEXOLoginService::getUserHistoricalAvatarWithKsuss_count_onCompletion_onError(const std::string& ksuss,
                                                                                   unsigned, PEXODictBlock completion,
                                                                                   PEXODictBlock error) {
  if (ksuss.empty()) {
    PEXOCall(error, Value::dict({{"errmsg", "ksuss参数错误，请检查传入参数"}}));
    return;
  }
  postZeroOnly(urls()->getHistoricalAvatarUrl, Value::dict({{"ksuss", ksuss}}), false, std::move(completion),
               std::move(error));
}

void PEXOLoginService::getHotAvatarListWithKsuss_onCompletion_onError(const std::string& ksuss,
                                                                      PEXODictBlock completion, PEXODictBlock error) {
  if (ksuss.empty()) {
    PEXOCall(error, Value::dict({{"errmsg", "ksuss参数错误，请检查传入参数"}}));
    return;
  }
  postZeroOnly(urls()->getHotAvatarListUrl, Value::dict({{"ksuss", ksuss}}), false, std::move(completion),
               std::move(error));
}

void PEXOLoginService::setHotAvatarWithKsuss_serie_number_onCompletion_onError(const std::string& ksuss,
                                                                               const std::string& serie,
                                                                               unsigned number,
                                                                               PEXODictBlock completion,
                                                                               PEXODictBlock error) {
  if (ksuss.empty()) {
    PEXOCall(error, Value::dict({{"errmsg", "ksuss参数错误，请检查传入参数"}}));
    return;
  }
  if (serie.empty()) {
    PEXOCall(error, Value::dict({{"errmsg", "serie参数错误，请检查传入参数"}}));
    return;
  }
  Value p = Value::dict({{"ksuss", ksuss}, {"serie", serie}, {"num", static_cast<int64_t>(number)}});
  postZeroOnly(urls()->setHotAvatarUrl, p, false, std::move(completion), std::move(error));
}

// ---- voice print

Value PEXOLoginService::voiceIdentityParams(const std::string& cuid, const std::string& username, bool isPhone,
                                            bool isMerge) {
  auto m = PEXOMainManager::sharedManager();
  Value p = Value::dict({{"cuid", cuid}});
  if (isMerge) p.set("merge", "1");
  setNonEmpty(p, "appid", m->appid());
  setNonEmpty(p, "tpl", m->tpl());
  p.set("username", username);
  if (isPhone) p.set("isphone", "1");
  p.set("di", PEXOServiceSupport::diFor(urls()->getVoiceIdUrl));
  return p;
}

Value PEXOLoginService::voiceKsussParams(const std::string& cuid, const std::string& ksuss) {
  auto m = PEXOMainManager::sharedManager();
  Value p = Value::dict({{"cuid", cuid}});
  setNonEmpty(p, "appid", m->appid());
  setNonEmpty(p, "tpl", m->tpl());
  p.set("ksuss", ksuss);
  p.set("di", PEXOServiceSupport::diFor(urls()->getVoiceIdUrl));
  return p;
}

namespace {
Value withUid(const Value& answer) {
  Value copy = answer.copy();
  auto uid = voiceDecrypt(answer, "id");
  if (uid) copy.set("uid", *uid);
  else copy.remove("uid");
  return copy;
}

Value signUpParams(const std::string& voiceHash, const std::string& authsid, const std::string& cuid,
                   const std::string& ksuss, bool isNewUser) {
  auto m = PEXOMainManager::sharedManager();
  Value p = Value::dictionary();
  setNonEmpty(p, "appid", m->appid());
  setNonEmpty(p, "tpl", m->tpl());
  p.set("voicemd5", voiceHash);
  setNonEmpty(p, "authsid", authsid);
  p.set("cuid", cuid);
  setNonEmpty(p, "ksuss", ksuss);
  if (isNewUser) p.set("newuser", "1");
  p.set("di", PEXOServiceSupport::diFor(urls()->voiceSignUpUrl));
  return p;
}

Value voiceLoginParams(const std::string& voiceHash, const std::string& encryptedId) {
  auto m = PEXOMainManager::sharedManager();
  Value p = Value::dictionary();
  setNonEmpty(p, "appid", m->appid());
  setNonEmpty(p, "tpl", m->tpl());
  setNonEmpty(p, "voicemd5", voiceHash);
  setNonEmpty(p, "id", encryptedId);
  p.set("di", PEXOServiceSupport::diFor(urls()->voiceLoginUrl));
  return p;
}
}  // namespace

bool PEXOLoginService::getVoiceUidWithUserName_isPhone_isMerge_onCompletion_onError(const std::string& username,
                                                                                    bool isPhone, bool isMerge,
                                                                                    PEXODictBlock completion,
                                                                                    PEXODictBlock error) {
  if (username.empty()) return false;
  postRequestWithURL_params_onCompletion_onError(
      urls()->getVoiceIdUrl, voiceIdentityParams(PEXOServiceSupport::deviceCuid(), username, isPhone, isMerge),
      [completion](const Value& answer) { PEXOCall(completion, withUid(answer)); }, std::move(error));
  return true;
}

bool PEXOLoginService::getVoiceUidWithKsuss_onCompletion_onError(const std::string& ksuss, PEXODictBlock completion,
                                                                 PEXODictBlock error) {
  if (ksuss.empty()) return false;
  postRequestWithURL_params_onCompletion_onError(
      urls()->getVoiceIdUrl, voiceKsussParams(PEXOServiceSupport::deviceCuid(), ksuss),
      [completion](const Value& answer) {
        Value result = withUid(answer);
        auto defaults = fnd::UserDefaults::standard();
        auto store = [&](const char* key, const char* field) {
          auto v = stringForKey(answer, field);
          if (v) defaults->setObject_forKey(Value(*v), key);
          else defaults->removeObjectForKey(key);
        };
        store("pexo_voice_displayname", "displayname");
        defaults->setBool_forKey(false, "voice_sign_up_new_user");
        store("pexo_voice_uid", "uid");
        store("pexo_voice_encrypted_uid", "id");
        store("pexo_voice_authsid", "authsid");
        defaults->synchronize();
        PEXOCall(completion, result);
      },
      std::move(error));
  return true;
}

bool PEXOLoginService::signUpWithVoiceHash_authsid_ksuss_isNewUser_onCompletion_onError(
    const std::string& voiceHash, const std::string& authsid, const std::string& ksuss, bool isNewUser,
    PEXODictBlock completion, PEXODictBlock error) {
  if (!isNewUser && ksuss.empty()) return false;
  postRequestWithURL_params_onCompletion_onError(
      urls()->voiceSignUpUrl, signUpParams(voiceHash, authsid, PEXOServiceSupport::deviceCuid(), ksuss, isNewUser),
      std::move(completion), std::move(error));
  return true;
}

bool PEXOLoginService::loginWithVoiceHash_encryptedId_onCompletion_onError(const std::string& voiceHash,
                                                                           const std::string& encryptedId,
                                                                           PEXODictBlock completion,
                                                                           PEXODictBlock error) {
  postRequestWithURL_params_onCompletion_onError(urls()->voiceLoginUrl, voiceLoginParams(voiceHash, encryptedId),
                                                 std::move(completion), std::move(error));
  return true;
}

void PEXOLoginService::newerVoiceIdentity(Value params, VoiceInfoBlock success, PEXOErrorBlock failure) {
  postRequestWithURL_params_onCompletion_onError(
      urls()->getVoiceIdUrl, params,
      [success, failure](const Value& answer) {
        if (integerForKey(answer, "errno") != 0) {
          PEXOCall(failure, PEXOErrorObject{"", integerForKey(answer, "errno"), answer});
          return;
        }
        Value copy = withUid(answer);
        auto luck = voiceDecrypt(answer, "password");
        copy.set("lucknumber", luck ? fnd::scanInteger(*luck) : 0);
        PEXOCall(success, PEXOVoiceInfo::initWithDictionary(copy));
      },
      answerError(failure));
}

void PEXOLoginService::getVoiceUidWithKsuss_success_failure(const std::string& ksuss, VoiceInfoBlock success,
                                                            PEXOErrorBlock failure) {
  if (ksuss.empty()) {
    PEXOCall(failure, PEXOErrorObject{"ksuss为空", 160102, {}});
    return;
  }
  newerVoiceIdentity(voiceKsussParams(PEXOServiceSupport::sharedCuid(), ksuss), std::move(success),
                     std::move(failure));
}

void PEXOLoginService::getVoiceUidWithUserName_isPhone_isMerge_success_failure(const std::string& username,
                                                                               bool isPhone, bool isMerge,
                                                                               VoiceInfoBlock success,
                                                                               PEXOErrorBlock failure) {
  if (username.empty()) {
    PEXOCall(failure, PEXOErrorObject{"用户名为空", 130005, {}});
    return;
  }
  newerVoiceIdentity(voiceIdentityParams(PEXOServiceSupport::sharedCuid(), username, isPhone, isMerge),
                     std::move(success), std::move(failure));
}

void PEXOLoginService::signUpWithVoiceHash_authsid_ksuss_isNewUser_success_failure(
    const std::string& voiceHash, const std::string& authsid, const std::string& ksuss, bool isNewUser,
    PEXOModelBlock success, PEXOErrorBlock failure) {
  if (!isNewUser && ksuss.empty()) {
    PEXOCall(failure, PEXOErrorObject{"ksuss为空", 160102, {}});
    return;
  }
  postRequestWithURL_params_onCompletion_onError(
      urls()->voiceSignUpUrl, signUpParams(voiceHash, authsid, PEXOServiceSupport::sharedCuid(), ksuss, isNewUser),
      [success](const Value& answer) { PEXOCall(success, PEXOLoginModel::initWithDictionary(answer)); },
      answerError(failure));
}

void PEXOLoginService::loginWithVoiceHash_encryptedId_success_failure(const std::string& voiceHash,
                                                                      const std::string& encryptedId,
                                                                      PEXOModelBlock success, PEXOErrorBlock failure) {
  auto self = shared_from_this();
  postRequestWithURL_params_onCompletion_onError(
      urls()->voiceLoginUrl, voiceLoginParams(voiceHash, encryptedId),
      [self, success](const Value& answer) {
        auto model = PEXOLoginModel::initWithDictionary(answer);
        self->unsharedLoginWithLoginModel(model);
        PEXOCall(success, model);
      },
      answerError(failure));
}

void PEXOLoginService::updateVoiceLuckNumber_ksuss_success_failure(int64_t luckNumber, const std::string& ksuss,
                                                                   PEXOVoidBlock success, PEXOErrorBlock failure) {
  if (ksuss.empty()) {
    PEXOCall(failure, PEXOErrorObject{"ksuss为空", 160102, {}});
    return;
  }
  auto m = PEXOMainManager::sharedManager();
  Value p = Value::dict({{"cuid", PEXOServiceSupport::sharedCuid()}});
  setNonEmpty(p, "appid", m->appid());
  setNonEmpty(p, "tpl", m->tpl());
  p.set("ksuss", ksuss);
  p.set("di", PEXOServiceSupport::diFor(urls()->updateVoiceLuckNumberUrl));
  p.set("time", static_cast<int64_t>(std::floor(fnd::nowEpochSeconds())));
  auto helper = PEXOEncryptionHelper::sharedInstance();
  helper->setAESKey(getVoiceAESKey());
  setText(p, "password", helper->AES128Encrypt(std::to_string(luckNumber)));
  postRequestWithURL_params_onCompletion_onError(
      urls()->updateVoiceLuckNumberUrl, p,
      [success, failure](const Value& answer) {
        if (integerForKey(answer, "errno") != 0) {
          PEXOCall(failure, PEXOErrorObject{"", integerForKey(answer, "errno"), answer});
          return;
        }
        PEXOCall(success);
      },
      [failure](const Value& d) {
        PEXOCall(failure, PEXOErrorObject{stringForKey(d, "errmsg").value_or(""), integerForKey(d, "errno"), d});
      });
}
