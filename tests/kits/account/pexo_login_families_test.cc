// The native login service's families against the account peer: device
// token, relogin, QR code and WeChat key, account centre and voice print.
#include <gtest/gtest.h>

#include "kits/common/NSString_UrlEncode.h"
#include "kits/account/PEXOLib/Classes/KeychainAssistant.h"
#include "kits/account/PEXOLib/Classes/PEXOInterfaceFactory.h"
#include "kits/account/PEXOLib/Classes/PEXOLoginParamManager.h"
#include "kits/account/PEXOLib/Classes/PEXOLoginShareService.h"
#include "platform/foundation/user_defaults.h"
#include "signin_test_support.h"

namespace {

using accounttest::Answers;
using platform::foundation::Value;
namespace fnd = platform::foundation;

class Families : public accounttest::Signin {
 protected:
  std::shared_ptr<PEXOLoginModel> modelOf(const fqpeer::AccountModule::Account& a) {
    auto model = std::make_shared<PEXOLoginModel>();
    model->uid = a.uid;
    model->ksuss = "ks-" + a.uid;
    model->ptoken = "pt-" + a.uid;
    return model;
  }
  void deviceLogin(Answers& a) {
    size_t before = a.count();
    service->loginWithDeviceIdOnCompletion_onError(a.completion(), a.error());
    ASSERT_TRUE(until([&] { return a.count() == before + 1; }));
  }
  std::shared_ptr<PEXOLoginShareService> store = PEXOLoginShareService::sharedInstance();
};

TEST_F(Families, DeviceTokenRegistersThenLogsInAnd102EmptiesBothStores) {
  Answers a;
  deviceLogin(a);
  ASSERT_EQ(a.done.size(), 1u);
  std::string token = a.done[0]["device_token"].string();
  EXPECT_EQ(store->readDeviceToken(), token);
  EXPECT_EQ(KeychainAssistant::readDeviceToken(), token);
  EXPECT_TRUE(service->modelFromDeviceLogin(m->currentLoginModel()));
  auto reg = peer().requests("PEXO_DEVICE_HOST", "/vellid/device/reg").at(0);
  auto f = form(reg);
  EXPECT_EQ(reg.body.rfind("ptpl=wwdemo&device_id=", 0), 0u);
  EXPECT_LT(reg.body.find("&package_sign="), reg.body.find("&device_info="));
  EXPECT_EQ(f["package_sign"], m->packageSign());

  deviceLogin(a);
  ASSERT_EQ(a.done.size(), 2u);
  auto login = peer().requests("PEXO_DEVICE_HOST", "/vellid/device/login");
  ASSERT_EQ(login.size(), 1u);
  EXPECT_EQ(form(login[0])["device_token"], token);
  EXPECT_LT(login[0].body.find("&device_token="), login[0].body.find("&package_sign="));

  // Any "error_code" on the token login, 0 and a text included, is a
  // failure: the answer goes to the error block and nothing is stored.
  std::string signedIn = m->currentLoginModel()->uid.value_or("");
  for (const char* reply : {R"({"error_code":0,"uid":"77","ksuss":"k","displayname":"d"})",
                            R"({"error_code":"0","uid":"78","ksuss":"k","displayname":"d"})"}) {
    SCOPED_TRACE(reply);
    peer().fault("PEXO_DEVICE_HOST", "/vellid/device/login", fqpeer::Fault::replace(fqtest::Reply::json(reply)));
    size_t failedBefore = a.failed.size();
    deviceLogin(a);
    EXPECT_EQ(a.done.size(), 2u);
    ASSERT_EQ(a.failed.size(), failedBefore + 1);
    EXPECT_EQ(a.failed.back()["displayname"].string(), "d");
    EXPECT_EQ(m->currentLoginModel()->uid, signedIn);
    EXPECT_EQ(store->readDeviceToken(), token);
  }

  peer().fault("PEXO_DEVICE_HOST", "/vellid/device/login",
               fqpeer::Fault::replace(fqtest::Reply::json(R"({"error_code":102,"error_msg":"gone"})")));
  deviceLogin(a);
  ASSERT_EQ(a.failed.size(), 3u);
  EXPECT_EQ(a.failed.back()["error_code"].integerValue(), 102);
  EXPECT_EQ(store->readDeviceToken().value_or(""), "");
  EXPECT_EQ(KeychainAssistant::readDeviceToken().value_or(""), "");
}

TEST_F(Families, ForcedRegistrationSendsTheEncodedTokenOnce) {
  module().requireForcedRegistration(true);
  Answers off;
  deviceLogin(off);
  ASSERT_EQ(off.failed.size(), 1u);
  EXPECT_EQ(off.failed[0]["error_code"].integerValue(), 104);

  m->deviceIdLoginForceReg = true;
  Answers a;
  deviceLogin(a);
  fnd::RunLoop::main().runUntilIdle();
  EXPECT_EQ(a.done.size(), 1u);
  EXPECT_EQ(a.failed.size(), 0u);
  auto forced = peer().requests("PEXO_DEVICE_HOST", "/vellid/device/forcereg");
  ASSERT_EQ(forced.size(), 1u);
  EXPECT_NE(forced[0].body.find("&force_reg_token=" + NSString_UrlEncode::urlEncode(fqpeer::AccountModule::forceRegToken()) +
                                "&device_info="),
            std::string::npos);
  EXPECT_EQ(store->readDeviceToken(), a.done[0]["device_token"].string());
}

TEST_F(Families, ReloginFromTheStoredLoginActionInfo) {
  auto user = addUser("13800000003", "pa55-中文");
  PEXOErrorObject error;
  // No stored info.
  EXPECT_FALSE(service->reloginWithUid_onCompletion_error(user.uid, [] {}, [] {}));
  service->reloginWithUid_success_failure(user.uid, nullptr, [&](const PEXOErrorObject& e) { error = e; });
  EXPECT_EQ(error.code, -1001);
  EXPECT_EQ(error.domain, "信息不足，无法重登录");
  service->reloginWithUid_success_failure("", nullptr, [&](const PEXOErrorObject& e) { error = e; });
  EXPECT_EQ(error.code, -1000);

  // A login by the enhanced manager stores the info; the relogin replays it.
  std::shared_ptr<PEXOLoginModel> first;
  manager->reloginWithUsername_password_success_failure(user.username, user.password,
                                                        [&](std::shared_ptr<PEXOLoginModel> m) { first = m; },
                                                        [&](const PEXOErrorObject& e) { error = e; });
  ASSERT_TRUE(until([&] { return first != nullptr; })) << error.domain;
  Value info = service->readLoginActionInfoByUid(user.uid);
  ASSERT_TRUE(info.isDictionary());
  EXPECT_EQ(module().openLoginActionPassword(info["password"].string()), "文中-55ap");

  std::shared_ptr<PEXOLoginModel> relogged;
  service->reloginWithUid_success_failure(user.uid, [&](std::shared_ptr<PEXOLoginModel> m) { relogged = m; },
                                          [&](const PEXOErrorObject& e) { error = e; });
  ASSERT_TRUE(until([&] { return relogged != nullptr; })) << error.domain;
  EXPECT_EQ(relogged->uid, user.uid);
  EXPECT_EQ(relogged->app, "Wendrel");
  auto sent = form(peer().requests("PEXO_ACCOUNT_HOST", "/v2/pexo/login").back());
  EXPECT_EQ(sent["isphone"], info["accounttype"].string() == "3" ? "1" : "0");
  EXPECT_EQ(sent["crypttype"], "11");
  EXPECT_EQ(sent["UBI"], "ubi-" + user.uid);

  bool plainDone = false;
  ASSERT_TRUE(service->reloginWithUid_onCompletion_error(user.uid, [&] { plainDone = true; }, [] {}));
  Answers encrypted;
  ASSERT_TRUE(service->loginWithUid_encryptedPass_onCompletion_onError(user.uid, info["password"].string(),
                                                                       encrypted.completion(), encrypted.error()));
  ASSERT_TRUE(until([&] { return plainDone && encrypted.count() == 1; }));
  EXPECT_EQ(encrypted.done.size(), 1u);

  peer().fault("PEXO_ACCOUNT_HOST", "/v2/pexo/login",
               fqpeer::Fault::replace(fqtest::Reply::json(R"({"errno":110000,"uid":"1"})")));
  ASSERT_TRUE(service->loginWithUid_encryptedPass_onCompletion_onError(user.uid, "00", encrypted.completion(),
                                                                       encrypted.error()));
  ASSERT_TRUE(until([&] { return encrypted.count() == 2; }));
  EXPECT_EQ(encrypted.failed.size(), 1u);  // only "errno" 0 succeeds
  error = {};
  service->reloginWithUid_success_failure(user.uid, nullptr, [&](const PEXOErrorObject& e) { error = e; });
  ASSERT_TRUE(until([&] { return error.code != 0; }));
  EXPECT_EQ(error.code, 110000);
  EXPECT_EQ(error.domain, "重登录失败");
  EXPECT_EQ(m->currentLoginModel()->uid, user.uid);
}

TEST_F(Families, QrParametersAndTheWeChatKey) {
  auto model = std::make_shared<PEXOLoginModel>();
  model->ksuss = "k";
  model->ptoken = "p";
  Answers qr;
  service->loginFromAppToPCwithLoginModel_cmd_sign_onCompletion_onError(model, "cmd1", "sig1", qr.completion(),
                                                                        qr.error());
  ASSERT_TRUE(until([&] { return qr.count() == 1; }));
  auto f = form(peer().requests("PEXO_ACCOUNT_HOST", "/v2/pexo/qrlogin").at(0));
  std::vector<std::string> keys;
  for (const auto& [k, v] : f) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"appid", "cmd", "ksuss", "lp", "ptoken", "sig", "sign", "tpl"}));

  Answers wx;
  service->getMkeyWithWeiXinAppId_scope_bindType_OnCompletion_onError("wx1", "", "b", wx.completion(), wx.error());
  ASSERT_EQ(wx.failed.size(), 1u);
  EXPECT_EQ(wx.failed[0]["errmsg"].string(), "参数错误，请检查是否有传入参数为空");
  service->getMkeyWithWeiXinAppId_scope_bindType_OnCompletion_onError("wx 1&x", "snsapi_userinfo", "b=2",
                                                                      wx.completion(), wx.error());
  ASSERT_TRUE(until([&] { return wx.done.size() == 1; }));
  auto r = peer().requests("PEXO_ACCOUNT_HOST", "/ardelin/account/startlogin").at(0);
  EXPECT_EQ(r.query, "display=native&act=b%3D2&app_key=wx%201%26x&scope=snsapi_userinfo&tpl=wwdemo&type=42");
  auto params = PEXOLoginParamManager::sharedInstance();
  EXPECT_EQ(params->mkey(), "mk-wx 1&x");
  EXPECT_EQ(params->wxBindType(), "b=2");
  service->getMkeyWithWeiXinAppId_scope_bindType_OnCompletion_onError("wx-none", "s", "b", wx.completion(),
                                                                      wx.error());
  ASSERT_TRUE(until([&] { return wx.done.size() == 2; }));
  EXPECT_EQ(wx.done[1]["errno"].integerValue(), 1);
  EXPECT_EQ(params->mkey(), "mk-wx 1&x");
  EXPECT_EQ(params->wxAppId(), "wx 1&x");
}

TEST_F(Families, FillUserNameAndTheUserInformationSync) {
  auto user = addUser("filler");
  Answers fill;
  ASSERT_TRUE(service->fillUname_loginModel_onCompletion_onError("newname", modelOf(user), fill.completion(),
                                                                 fill.error()));
  ASSERT_TRUE(until([&] { return fill.count() == 1; }));
  ASSERT_EQ(fill.done.size(), 1u);
  ASSERT_EQ(delegate->taken().size(), 1u);
  EXPECT_EQ(delegate->taken()[0].name, "fill");
  EXPECT_EQ(delegate->taken()[0].model->uname, "newname");

  Answers sync;
  ASSERT_TRUE(service->syncLoginModelWithKsuss_ptoken_app_onCompletion_onError("ks-" + user.uid, "pt", "App",
                                                                               sync.completion(), sync.error()));
  ASSERT_TRUE(until([&] { return sync.count() == 1; }));
  ASSERT_EQ(sync.done.size(), 1u);
  EXPECT_EQ(sync.done[0]["uid"].string(), user.uid);
  EXPECT_EQ(sync.done[0]["app"].string(), "App");
  EXPECT_EQ(delegate->taken().back().name, "login");  // the unshared result
  EXPECT_EQ(m->currentLoginModel()->uid, user.uid);

  auto bare = addUser("bare", "pw", [](auto& a) { a.incomplete = true; });
  ASSERT_TRUE(service->syncLoginModelWithKsuss_ptoken_app_onCompletion_onError("ks-" + bare.uid, "pt", "App",
                                                                               sync.completion(), sync.error()));
  ASSERT_TRUE(until([&] { return sync.count() == 2; }));
  EXPECT_EQ(sync.done.size(), 2u);
  EXPECT_EQ(delegate->taken().back().name, "fail");

  // Without a ptoken or an application name: NO, nothing sent.
  size_t sent = peer().requests("PEXO_ACCOUNT_HOST", "/v2/pexo/center/getuinfo").size();
  EXPECT_FALSE(service->syncLoginModelWithKsuss_ptoken_app_onCompletion_onError("ks-" + user.uid, std::nullopt, "App",
                                                                                sync.completion(), sync.error()));
  EXPECT_FALSE(service->syncLoginModelWithKsuss_ptoken_app_onCompletion_onError("ks-" + user.uid, "pt", std::nullopt,
                                                                                sync.completion(), sync.error()));
  EXPECT_FALSE(service->syncLoginModelWithKsuss_ptoken_app_onCompletion_onError("ks-" + user.uid, "pt", "",
                                                                                sync.completion(), sync.error()));
  EXPECT_FALSE(service->syncLoginModelWithKsuss_ptoken_app_onCompletion_onError("", "pt", "App", sync.completion(),
                                                                                sync.error()));
  platform::foundation::RunLoop::main().runUntilIdle();
  EXPECT_EQ(peer().requests("PEXO_ACCOUNT_HOST", "/v2/pexo/center/getuinfo").size(), sent);
  EXPECT_EQ(sync.count(), 2u);
  // An empty ptoken is a value: the account keeps it.
  ASSERT_TRUE(service->syncLoginModelWithKsuss_ptoken_app_onCompletion_onError("ks-" + user.uid, "", "App",
                                                                               sync.completion(), sync.error()));
  ASSERT_TRUE(until([&] { return sync.count() == 3; }));
  EXPECT_EQ(m->currentLoginModel()->ptoken, "");

  Answers bad;
  ASSERT_TRUE(service->getUserInfo_onCompletion_onError("ks-none", bad.completion(), bad.error()));
  ASSERT_TRUE(until([&] { return bad.count() == 1; }));
  EXPECT_EQ(bad.failed.size(), 1u);
}

TEST_F(Families, AnEmptyTokenIsSentAndSignedAMissingOneIsLeftOut) {
  auto user = addUser("portrait");
  auto model = modelOf(user);
  model->ptoken = "";
  Answers a;
  ASSERT_TRUE(service->getPortraitInfo_onCompletion_onError(model, a.completion(), a.error()));
  ASSERT_TRUE(until([&] { return a.count() == 1; }));
  auto f = form(peer().requests("PEXO_ACCOUNT_HOST", "/v2/pexo/center/getportrait").back());
  ASSERT_EQ(f.count("ptoken"), 1u);
  EXPECT_EQ(f["ptoken"], "");
  Value unsignedParams = Value::dictionary();
  for (const auto& [k, v] : f)
    if (k != "sig") unsignedParams.set(k, v);
  EXPECT_EQ(PEXOLoginService::signedParams(unsignedParams, m->appkey())["sig"].string(), f["sig"]);
  model->ptoken.reset();
  ASSERT_TRUE(service->getPortraitInfo_onCompletion_onError(model, a.completion(), a.error()));
  ASSERT_TRUE(until([&] { return a.count() == 2; }));
  EXPECT_EQ(form(peer().requests("PEXO_ACCOUNT_HOST", "/v2/pexo/center/getportrait").back()).count("ptoken"), 0u);
}

TEST_F(Families, AvatarsAreUnsignedAndTheCountIsNotSent) {
  auto user = addUser("avatar");
  Answers a;
  service->getHotAvatarListWithKsuss_onCompletion_onError("", a.completion(), a.error());
  service->setHotAvatarWithKsuss_serie_number_onCompletion_onError("k", "", 1, a.completion(), a.error());
  ASSERT_EQ(a.failed.size(), 2u);
  EXPECT_EQ(a.failed[0]["errmsg"].string(), "ksuss参数错误，请检查传入参数");
  EXPECT_EQ(a.failed[1]["errmsg"].string(), "serie参数错误，请检查传入参数");
  service->getUserHistoricalAvatarWithKsuss_count_onCompletion_onError("ks-" + user.uid, 9, a.completion(), a.error());
  service->setHotAvatarWithKsuss_serie_number_onCompletion_onError("ks-" + user.uid, "s1", 3, a.completion(),
                                                                   a.error());
  ASSERT_TRUE(until([&] { return a.done.size() == 2; }));
  auto history = peer().requests("PEXO_AVATAR_HOST", "/sys/history").at(0);
  EXPECT_EQ(history.body, "ksuss=ks-" + user.uid);
  EXPECT_EQ(peer().requests("PEXO_AVATAR_HOST", "/sys/sethotitem").at(0).body, "ksuss=ks-" + user.uid + "&serie=s1&num=3");
}

TEST_F(Families, VoicePrintInBothForms) {
  auto user = addUser("voice");
  Answers old;
  ASSERT_TRUE(service->getVoiceUidWithKsuss_onCompletion_onError("ks-" + user.uid, old.completion(), old.error()));
  ASSERT_TRUE(until([&] { return old.count() == 1; }));
  ASSERT_EQ(old.done.size(), 1u) << old.failed[0];
  EXPECT_EQ(old.done[0]["uid"].string(), user.uid);
  auto defaults = fnd::UserDefaults::standard();
  EXPECT_EQ(defaults->stringForKey("pexo_voice_authsid"), "as-" + user.uid);
  EXPECT_EQ(defaults->stringForKey("pexo_voice_encrypted_uid"), old.done[0]["id"].string());
  EXPECT_FALSE(form(peer().requests("PEXO_ACCOUNT_HOST", "/v2/pexo/getvoiceid").at(0))["di"].empty());

  // Registration for the account, the luck number, then login with the encrypted id.
  std::shared_ptr<PEXOLoginModel> registered;
  PEXOErrorObject error;
  service->signUpWithVoiceHash_authsid_ksuss_isNewUser_success_failure(
      "md5v", "", "ks-" + user.uid, false, [&](std::shared_ptr<PEXOLoginModel> m) { registered = m; },
      [&](const PEXOErrorObject& e) { error = e; });
  ASSERT_TRUE(until([&] { return registered != nullptr; })) << error.code;
  bool updated = false;
  service->updateVoiceLuckNumber_ksuss_success_failure(7, "ks-" + user.uid, [&] { updated = true; },
                                                       [&](const PEXOErrorObject& e) { error = e; });
  ASSERT_TRUE(until([&] { return updated; })) << error.code;
  EXPECT_EQ(module().luckNumber(user.uid), 7);
  std::shared_ptr<PEXOVoiceInfo> info;
  service->getVoiceUidWithUserName_isPhone_isMerge_success_failure(
      "voice", false, false, [&](std::shared_ptr<PEXOVoiceInfo> v) { info = v; },
      [&](const PEXOErrorObject& e) { error = e; });
  ASSERT_TRUE(until([&] { return info != nullptr; })) << error.code;
  EXPECT_EQ(info->luckNumber, 7);
  EXPECT_EQ(info->voiceUid, user.uid);
  auto lookup = form(peer().requests("PEXO_ACCOUNT_HOST", "/v2/pexo/getvoiceid").back());
  EXPECT_FALSE(lookup.count("isphone") || lookup.count("merge"));

  std::shared_ptr<PEXOLoginModel> voiced;
  service->loginWithVoiceHash_encryptedId_success_failure("md5v", *info->voiceEncryptedUid,
                                                          [&](std::shared_ptr<PEXOLoginModel> m) { voiced = m; },
                                                          [&](const PEXOErrorObject& e) { error = e; });
  ASSERT_TRUE(until([&] { return voiced != nullptr; })) << error.code;
  EXPECT_EQ(voiced->uid, user.uid);
  EXPECT_EQ(delegate->taken().back().name, "login");

  error = {};
  service->getVoiceUidWithUserName_isPhone_isMerge_success_failure("", false, false, nullptr,
                                                                   [&](const PEXOErrorObject& e) { error = e; });
  EXPECT_EQ(error.code, 130005);

  // An account without "authsid" removes the default.
  auto bare = addUser("bare-voice", "pw", [](auto& a) { a.incomplete = true; });
  ASSERT_TRUE(service->getVoiceUidWithKsuss_onCompletion_onError("ks-" + bare.uid, old.completion(), old.error()));
  ASSERT_TRUE(until([&] { return old.count() == 2; }));
  EXPECT_FALSE(defaults->objectForKey("pexo_voice_authsid"));
}

}  // namespace
