// The native login service against the account peer: signing, the form and
// upload frames, answer classes, cancelling, the certificate gate and the
// result notifications.
#include <gtest/gtest.h>

#include <thread>

#include "kits/common/NSString_UrlEncode.h"
#include "kits/account/PEXOLib/Classes/NSString_PEXO.h"
#include "kits/account/PEXOLib/Classes/PEXOInterfaceFactory.h"
#include "platform/security/crypto.h"
#include "signin_test_support.h"

namespace {

using accounttest::Answers;
using platform::foundation::Value;
namespace fnd = platform::foundation;

class LoginService : public accounttest::Signin {};

TEST(LoginServiceSigning, BaseStringSignatureAndBody) {
  struct Case {
    Value params;
    std::string base;
  } cases[] = {
      {Value::dict({{"tpl", "wwdemo"}, {"appid", "1"}}), "appid=1&tpl=wwdemo&"},
      {Value::dict({{"appid", "1"}, {"UBI", "u"}, {"crypttype", "6"}, {"cert_id", "1"}}),
       "UBI=u&appid=1&cert_id=1&crypttype=6&"},
      {Value::dict({{"v", "a&b=c"}, {"n", 3}}), "n=3&v=a&b=c&"},
      {Value::dictionary(), ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PEXOLoginService::genSig(c.params), c.base);
    Value signedOnes = PEXOLoginService::signedParams(c.params, "k");
    EXPECT_EQ(signedOnes["sig"].string(), NSString_PEXO::md5Encrypt(c.base + "sign_key=k"));
    EXPECT_FALSE(signedOnes.contains("sign_key"));
    EXPECT_FALSE(c.params.contains("sig"));
    // "sig" itself is never signed.
    EXPECT_EQ(PEXOLoginService::signedParams(signedOnes, "k")["sig"], signedOnes["sig"]);
  }
  auto body = PEXOLoginService::encodeDictionary(Value::dict({{"v", "a&b=c d"}, {"n", 3}}));
  EXPECT_EQ(std::string(body.begin(), body.end()), "v=a%26b%3Dc%20d&n=3");
}

TEST(LoginServiceSigning, Trim4JSON) {
  EXPECT_EQ(PEXOLoginService::trim4JSON(std::string("{\"a\":1}   \x01\x02")), "{\"a\":1}");
  EXPECT_EQ(PEXOLoginService::trim4JSON(std::string("}")), std::nullopt);
  EXPECT_EQ(PEXOLoginService::trim4JSON(std::string("ab")), std::nullopt);
  EXPECT_EQ(PEXOLoginService::trim4JSON(std::nullopt), std::nullopt);
}

TEST_F(LoginService, FormPostWireAndAPeerThatRefusesAChangedValue) {
  Answers a;
  auto mainThread = std::this_thread::get_id();
  std::thread::id blockThread;
  service->confirmLoginWithAppToPCWithCmd_sign_onCompletion_onError(
      "c&md", "s=1",
      [&](const Value& v) {
        blockThread = std::this_thread::get_id();
        a.done.push_back(v);
      },
      a.error());
  ASSERT_TRUE(until([&] { return a.count() == 1; }));
  ASSERT_EQ(a.done.size(), 1u) << a.failed[0];
  EXPECT_EQ(blockThread, mainThread);
  auto r = peer().requests("PEXO_ACCOUNT_HOST", "/v2/pexo/qrlogin").at(0);
  EXPECT_EQ(r.header("Content-Type"), "application/x-www-form-urlencoded charset=utf-8");
  EXPECT_EQ(r.header("Content-Length"), std::to_string(r.body.size()));
  EXPECT_EQ(r.query, "lp=pc");
  Value sent = Value::dict({{"cmd", "c&md"}, {"sign", "s=1"}, {"appid", "1"}, {"tpl", "wwdemo"}});
  std::string sig = PEXOLoginService::signedParams(sent, m->appkey())["sig"].string();
  EXPECT_EQ(r.body, "cmd=c%26md&sign=s%3D1&appid=1&tpl=wwdemo&sig=" + sig);

  // The same signature over another value is refused.
  Value changed = PEXOLoginService::signedParams(sent, m->appkey());
  changed.set("cmd", "other");
  service->postRequestWithURL_params_needSignature_onCompletion_onError(
      PEXOInterfaceFactory::factory()->qrcodeLoginApp2PcUrl, changed, false, a.completion(), a.error());
  ASSERT_TRUE(until([&] { return a.count() == 2; }));
  ASSERT_EQ(a.failed.size(), 1u);
  EXPECT_EQ(a.failed[0]["errno"].integerValue(), 100027);
}

TEST_F(LoginService, UploadWireIsOneSignedMultipartBody) {
  auto user = addUser("uploader");
  auto model = std::make_shared<PEXOLoginModel>();
  model->ksuss = "ks-" + user.uid;
  model->ptoken = "pt-" + user.uid;
  Answers a;
  fnd::Bytes png = {0x89, 'P', 'N', 'G', 0, 1, 2};
  EXPECT_FALSE(service->uploadPortrait_mimeType_loginModel_onCompletion_onError(png, "png", nullptr, a.completion(),
                                                                              a.error()));
  ASSERT_TRUE(service->uploadPortrait_mimeType_loginModel_onCompletion_onError(png, "png", model, a.completion(),
                                                                             a.error()));
  ASSERT_TRUE(until([&] { return a.count() == 1; }));
  ASSERT_EQ(a.done.size(), 1u) << a.failed[0];
  auto requests = peer().requests("PEXO_ACCOUNT_HOST", "/v2/pexo/center/setportrait");
  ASSERT_EQ(requests.size(), 1u);
  const auto& r = requests[0];
  EXPECT_EQ(r.header("Content-Type"), "multipart/form-data; charset=utf-8; boundary=5YOCdOoiQx");
  EXPECT_EQ(r.header("Accept-Encoding"), "gzip");
  std::string filePart = "--5YOCdOoiQx\r\nContent-Disposition: form-data; name=\"file\"; filename=\"file\"\r\n"
                         "Content-Type: image/png\r\n\r\n" +
                         std::string(png.begin(), png.end()) + "\r\n--5YOCdOoiQx--\r\n";
  ASSERT_GE(r.body.size(), filePart.size());
  EXPECT_EQ(r.body.substr(r.body.size() - filePart.size()), filePart);
  EXPECT_EQ(r.body.rfind("--5YOCdOoiQx\r\nContent-Disposition: form-data; name=\"appid\"\r\n\r\n1\r\n", 0), 0u);
  EXPECT_NE(r.body.find("name=\"sig\"\r\n\r\n"), std::string::npos);
}

TEST_F(LoginService, AnswerClassesOfTheFormPostAndTheUpload) {
  auto user = addUser("classes");
  auto model = std::make_shared<PEXOLoginModel>();
  model->ksuss = "ks-" + user.uid;
  struct Case {
    fqtest::Reply reply;
    bool formDone, uploadDone;
    Value errnoSeen;
  } cases[] = {
      {fqtest::Reply::json(R"({"errno":0})"), true, true, Value(0)},
      {fqtest::Reply::json(R"({"errno":110000})"), true, false, Value(110000)},
      {fqtest::Reply::json(R"({"errno":"140001"})"), true, false, Value("140001")},
      {fqtest::Reply::json(R"({"errno":5,"errmsg":"x"})"), false, false, Value(5)},
      {fqtest::Reply::html("<html>502</html>"), false, false, Value(-100)},
  };
  for (auto& c : cases) {
    peer().clearFaults();
    peer().fault("PEXO_ACCOUNT_HOST", "/v2/pexo/qrlogin", fqpeer::Fault::replace(c.reply));
    peer().fault("PEXO_ACCOUNT_HOST", "/v2/pexo/center/setportrait", fqpeer::Fault::replace(c.reply));
    Answers form, upload;
    service->loginFromPCToAppWithCmd_sign_onCompletion_onError("c", "s", form.completion(), form.error());
    service->uploadPortrait_mimeType_loginModel_onCompletion_onError({1}, "jpeg", model, upload.completion(),
                                                                     upload.error());
    ASSERT_TRUE(until([&] { return form.count() == 1 && upload.count() == 1; })) << c.reply.body;
    EXPECT_EQ(form.done.size(), c.formDone ? 1u : 0u) << c.reply.body;
    EXPECT_EQ(upload.done.size(), c.uploadDone ? 1u : 0u) << c.reply.body;
    const Value& seen = c.formDone ? form.done[0] : form.failed[0];
    EXPECT_EQ(seen["errno"], c.errnoSeen);
    if (c.errnoSeen == Value(-100)) {
      EXPECT_EQ(seen["errmsg"].string(), "未知错误");
    }
  }
  // A refused connection: "errno" is the failure's code as text.
  peer().fault("PEXO_ACCOUNT_HOST", "/v2/pexo/qrlogin", fqpeer::Fault::refuse());
  Answers refused;
  service->loginFromPCToAppWithCmd_sign_onCompletion_onError("c", "s", refused.completion(), refused.error());
  ASSERT_TRUE(until([&] { return refused.count() == 1; }));
  ASSERT_EQ(refused.failed.size(), 1u);
  EXPECT_TRUE(refused.failed[0]["errno"].isString());
  EXPECT_EQ(refused.failed[0]["errno"].string(), "-1005");
  EXPECT_FALSE(refused.failed[0]["errmsg"].string().empty());
}

TEST_F(LoginService, ALateAnswerAfterClearAllRequestReachesNoBlock) {
  auto user = addUser("late");
  peer().fault("PEXO_ACCOUNT_HOST", "/v2/pexo/qrlogin", fqpeer::Fault::delay(150));
  peer().fault("PEXO_ACCOUNT_HOST", "/v2/pexo/center/getuinfo", fqpeer::Fault::delay(400));
  Answers dropped, kept;
  service->confirmLoginWithAppToPCWithCmd_sign_onCompletion_onError("c", "s", dropped.completion(), dropped.error());
  m->clearAllRequest();
  service->getUserInfo_onCompletion_onError("ks-" + user.uid, kept.completion(), kept.error());
  ASSERT_TRUE(until([&] { return kept.count() == 1; }));
  fnd::RunLoop::main().runUntilIdle();
  EXPECT_EQ(dropped.count(), 0u);
  EXPECT_EQ(kept.done.size(), 1u);
}

TEST_F(LoginService, CertificateGateFetchesFirstThenRunsOnMain) {
  std::string phone = "13900000001";
  Answers code;
  ASSERT_TRUE(service->loginGetDypassWithPhoneNumber_onCompletion_onError(phone, code.completion(), code.error()));
  ASSERT_TRUE(until([&] { return code.count() == 1; }));
  ASSERT_EQ(code.done.size(), 1u) << code.failed[0];
  auto dpass = module().dynamicPassword(phone);
  ASSERT_TRUE(dpass);

  Answers login;
  size_t callsAtCompletion = 99;
  std::thread::id thread;
  EXPECT_FALSE(service->loginWithDypass_phoneNumber_onCompletion_onError("", phone, login.completion(), login.error()));
  ASSERT_TRUE(service->loginWithDypass_phoneNumber_onCompletion_onError(
      *dpass, phone,
      [&](const Value& v) {
        callsAtCompletion = delegate->taken().size();
        thread = std::this_thread::get_id();
        login.done.push_back(v);
      },
      login.error()));
  ASSERT_TRUE(until([&] { return login.count() == 1; }));
  ASSERT_EQ(login.done.size(), 1u) << login.failed[0];
  EXPECT_EQ(thread, std::this_thread::get_id());
  auto order = peer().exchanges();
  ASSERT_GE(order.size(), 3u);
  EXPECT_EQ(order[order.size() - 2].request.path, "/sslcrypt/get_last_cert");
  EXPECT_EQ(order.back().request.path, "/v2/pexo/login");
  // Decrypted fields made the model; the notification came before the block.
  EXPECT_EQ(login.done[0]["errno"].integerValue(), 0);
  EXPECT_EQ(login.done[0]["ksuss"].string().rfind("ks-", 0), 0u);
  EXPECT_EQ(callsAtCompletion, 1u);
  EXPECT_EQ(delegate->taken().at(0).name, "login");
  EXPECT_EQ(m->currentLoginModel()->uid, login.done[0]["uid"].string());
  auto sent = module().lastUserinfo("/v2/pexo/login");
  EXPECT_EQ(sent["username"], phone);
  EXPECT_EQ(sent["sdk_version"], "2");
}

TEST_F(LoginService, WithoutACertificateTheCallerHearsServiceError) {
  peer().fault("PEXO_CERT_HOST", "/sslcrypt/get_last_cert", fqpeer::Fault::refuse());
  Answers rsa, login;
  ASSERT_TRUE(service->ksRSAEncrypt_onCompletion_onError("text", rsa.completion(), rsa.error()));
  ASSERT_TRUE(service->loginWithDypass_phoneNumber_onCompletion_onError("1", "139", login.completion(), login.error()));
  ASSERT_TRUE(until([&] { return rsa.count() == 1 && login.count() == 1; }));
  for (const auto* a : {&rsa, &login}) {
    ASSERT_EQ(a->failed.size(), 1u);
    EXPECT_EQ(a->failed[0]["errno"].integerValue(), -702);
    EXPECT_EQ(a->failed[0]["errmsg"].string(), "服务异常，请重试");
  }
  EXPECT_TRUE(peer().requests("PEXO_ACCOUNT_HOST").empty());

  peer().clearFaults();
  Answers ok;
  ASSERT_TRUE(service->ksRSAEncrypt_onCompletion_onError("text", ok.completion(), ok.error()));
  ASSERT_TRUE(until([&] { return ok.count() == 1; }));
  ASSERT_EQ(ok.done.size(), 1u);
  auto block = platform::security::base64Decode(ok.done[0]["result"].string());
  ASSERT_TRUE(block);
  EXPECT_EQ(module().openBlock("login", std::string(block->begin(), block->end())), "text");
}

TEST_F(LoginService, ResultNotificationsReachTheDelegate) {
  auto model = std::make_shared<PEXOLoginModel>();
  model->uid = "7";
  model->ksuss = "ks-7";
  model->ptoken = "";
  model->displayname = "Seven";
  service->loginWithLoginModel(model);
  auto incomplete = model->copy();
  incomplete->displayname = "";
  service->loginWithLoginModel(incomplete);
  service->loginWithLoginModel(nullptr);
  EXPECT_FALSE(service->logout(nullptr));
  EXPECT_TRUE(service->logout(model));
  auto calls = delegate->taken();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].name, "login");
  EXPECT_EQ(calls[1].name, "fail");
  EXPECT_EQ(calls[2].name, "logout");
  EXPECT_FALSE(m->currentLoginModel());
}

}  // namespace
