// The enhanced login manager and the SMS registration service against the
// account peer: tries on the fallback addresses, the server's instructions,
// registrations and the upward-SMS polling on the manual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <regex>

#include "kits/account/PEXOLib/Classes/PEXOLoginShareService.h"
#include "kits/account/PEXOLib/Classes/PEXORegisterService.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/console.h"
#include "platform/foundation/files.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/image.h"
#include "signin_test_support.h"

namespace {

using accounttest::Answers;
using platform::foundation::Value;
namespace fnd = platform::foundation;

struct LoginDelegate : PEXOLoginManagerDelegate {
  std::vector<std::string> calls;
  std::shared_ptr<PEXOLoginModel> model;
  PEXOErrorObject error;
  std::shared_ptr<platform::ui::Image> captcha;
  std::string url;
  void pexoLoginManagerDidLoginSucceed(std::shared_ptr<PEXOLoginModel> m) override {
    calls.push_back("succeed");
    model = m;
  }
  void pexoLoginManagerDidLoginFailed(const PEXOErrorObject& e) override {
    calls.push_back("failed");
    error = e;
  }
  void pexoLoginManagerNeedCaptchaForLogin(std::shared_ptr<platform::ui::Image> image) override {
    calls.push_back("captcha");
    captcha = image;
  }
  void pexoLoginManagerNeedConfirmAccountTypeForLogin() override { calls.push_back("confirm"); }
  void pexoLoginManagerNeedAdditionalActionForLogin(const std::string& u) override {
    calls.push_back("action");
    url = u;
  }
};

// A quick registration while the host has not switched quick sign-up on is
// a programming error of the host: the kit stops.
TEST(ManagerDeathTest, QuickRegistrationWithoutQuickSignUpStopsTheKit) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  PEXOMainManager::sharedManager()->quickUserSignUp = false;
  EXPECT_DEATH(PEXOLoginManager::sharedManager()->quickRegisterWithUsername_password_captcha_needCaptcha_success_failure(
                   "someone", "pw", "", nullptr, nullptr, nullptr),
               "未开启快推用户注册");
}

class Manager : public accounttest::Signin {
 protected:
  void SetUp() override {
    Signin::SetUp();
    login = std::make_shared<LoginDelegate>();
    manager->loginDelegate = login;
  }
  void TearDown() override {
    manager->loginDelegate.reset();
    fnd::setCurrentClock(nullptr);
    Signin::TearDown();
  }
  // Runs the login and waits for n delegate calls.
  void loginAs(const std::string& user, const std::string& password, size_t n = 1, const std::string& captcha = "") {
    size_t before = login->calls.size();
    manager->loginWithUsername_password_captcha(user, password, captcha);
    ASSERT_TRUE(until([&] { return login->calls.size() >= before + n; }));
  }
  size_t logins() { return peer().requests("PEXO_ACCOUNT_HOST", "/v2/pexo/login").size(); }
  std::shared_ptr<LoginDelegate> login;
};

TEST_F(Manager, EmptyInputSendsNothing) {
  manager->loginWithUsername_password_captcha("someone", "", "");
  manager->loginWithUsername_password_captcha("", "pw", "");
  ASSERT_EQ(login->calls.size(), 2u);
  EXPECT_EQ(login->error.code, -701);
  EXPECT_EQ(login->error.domain, "请输入帐号");
  PEXOErrorObject error;
  manager->registerBySendSMS_timeout_success_failure("sms", -1, nullptr, [&](const PEXOErrorObject& e) { error = e; });
  EXPECT_EQ(error.domain, "超时时间不能小于0");
  fnd::RunLoop::main().runUntilIdle();
  EXPECT_TRUE(peer().requests("PEXO_ACCOUNT_HOST").empty());
}

TEST_F(Manager, SuccessReachesTheFacadeAndKeepsTheReversedPassword) {
  auto user = addUser("alice", "p\xC3\xA9-1");  // "pé-1"
  platform::foundation::ConsoleCapture console;
  loginAs("alice", user.password);
  ASSERT_EQ(login->calls, (std::vector<std::string>{"succeed"})) << login->error.domain;
  EXPECT_EQ(login->model->uid, user.uid);
  EXPECT_EQ(login->model->app, "Wendrel");
  EXPECT_EQ(delegate->taken().at(0).name, "login");
  auto sent = form(peer().requests("PEXO_ACCOUNT_HOST", "/v2/pexo/login").at(0));
  EXPECT_EQ(sent["loginmerge"], "true");
  EXPECT_EQ(sent["sdk_version"], "3");
  EXPECT_FALSE(sent["di"].empty());
  EXPECT_EQ(module().lastUserinfo("/v2/pexo/login")["password"], user.password);
  Value info = PEXOLoginShareService::sharedInstance()->readLoginActionInfoByUid(user.uid);
  EXPECT_EQ(info["account"].string(), "alice");
  EXPECT_EQ(module().openLoginActionPassword(info["password"].string()), "1-\xC3\xA9p");
  EXPECT_FALSE(manager->username);
  EXPECT_EQ(manager->retriedTimes, 0u);
  // The encrypted password is kept in the keychain only: in no log line and
  // not in the settings file; signing out drops it.
  std::string sealed = info["password"].string();
  ASSERT_FALSE(sealed.empty());
  EXPECT_FALSE(console.contains(sealed));
  auto defaults = platform::foundation::UserDefaults::standard();
  defaults->synchronize();
  EXPECT_EQ(platform::foundation::FileManager::contentsAtPath(defaults->path()).value_or("").find(sealed),
            std::string::npos);
  ASSERT_TRUE(service->logout(m->currentLoginModel()));
  EXPECT_TRUE(PEXOLoginShareService::sharedInstance()->readLoginActionInfoByUid(user.uid).isNull());
}

TEST_F(Manager, TriesGoToTheFallbackAddressesInEnvironmentOne) {
  auto user = addUser("bob");
  // The named host fails once; the second try reaches 127.0.0.2.
  peer().fault("PEXO_ACCOUNT_HOST", "/v2/pexo/login", fqpeer::Fault::refuse());
  loginAs("bob", user.password);
  EXPECT_EQ(login->calls.back(), "succeed");
  EXPECT_EQ(module().fallbackHits(), (std::vector<std::string>{"127.0.0.2"}));

  // Everything fails: four tries, then the network message.
  module().clearState();
  module().refuseFallbacks(true);
  loginAs("bob", user.password);
  EXPECT_EQ(login->calls.back(), "failed");
  EXPECT_EQ(login->error.domain, "网络异常，请检查网络后重试");
  EXPECT_EQ(login->error.code, -1005);
  // (a connection closed at once may be tried again by the transport)
  auto hits = module().fallbackHits();
  hits.erase(std::unique(hits.begin(), hits.end()), hits.end());
  EXPECT_EQ(hits, (std::vector<std::string>{"127.0.0.2", "127.0.0.3", "127.0.0.4"}));
  EXPECT_EQ(manager->retriedTimes, 0u);

  // Without fallback addresses (environment 2) every try goes to the named host.
  manager->ipArray.clear();
  size_t before = logins();
  loginAs("bob", user.password);
  EXPECT_EQ(logins() - before, 4u);
  EXPECT_EQ(login->error.code, -1005);
}

TEST_F(Manager, AnIncompleteAccountIsTriedFourTimesThenFailsWith704) {
  addUser("nodisplay", "pw", [](auto& a) { a.incomplete = true; });
  manager->ipArray.clear();
  loginAs("nodisplay", "pw");
  EXPECT_EQ(logins(), 4u);
  EXPECT_EQ(login->error.code, -704);
  EXPECT_EQ(login->error.domain, "服务器异常，请重试");
}

TEST_F(Manager, ServerInstructions) {
  auto a = addUser("13800000018", "pw", [](auto& a) { a.ambiguous = true; });
  loginAs(a.username, "pw");
  EXPECT_EQ(login->calls, (std::vector<std::string>{"confirm"}));
  manager->accountType = 2;
  loginAs(a.username, "pw");
  EXPECT_EQ(login->calls.back(), "succeed");
  auto sent = form(peer().requests("PEXO_ACCOUNT_HOST", "/v2/pexo/login").back());
  EXPECT_EQ(sent["isphone"], "0");
  EXPECT_FALSE(sent.count("loginmerge"));
  EXPECT_EQ(manager->accountType, 0);

  manager->accountType = 2;
  loginAs(a.username, "wrong");
  EXPECT_EQ(login->calls.back(), "failed");
  EXPECT_EQ(login->error.domain, "帐号或密码错误");
  EXPECT_EQ(login->error.code, 4);

  auto b = addUser("needs-action", "pw", [](auto& b) { b.actionUrl = "http://127.0.0.1/verify"; });
  loginAs(b.username, "pw");
  EXPECT_EQ(login->calls.back(), "action");
  EXPECT_EQ(login->url, "http://127.0.0.1/verify");
}

TEST_F(Manager, CaptchaAfterNeedvcode) {
  addUser("guarded", "pw", [](auto& a) { a.needCaptcha = true; });
  // A captcha without a stored captchaStr is not sent.
  loginAs("guarded", "pw", 2, "c123");
  EXPECT_FALSE(form(peer().requests("PEXO_ACCOUNT_HOST", "/v2/pexo/login").at(0)).count("verifycode"));
  EXPECT_EQ(login->calls, (std::vector<std::string>{"failed", "captcha"}));
  EXPECT_EQ(login->error.domain, "请输入验证码");
  ASSERT_TRUE(login->captcha);
  EXPECT_EQ(login->captcha->size().width, 8);
  ASSERT_FALSE(manager->captchaStr.empty());
  EXPECT_EQ(peer().requests("PEXO_ACCOUNT_HOST", "/cgi-bin/genimage").at(0).query, manager->captchaStr);
  loginAs("guarded", "pw", 1, fqpeer::AccountModule::captchaCode(manager->captchaStr));
  EXPECT_EQ(login->calls.back(), "succeed");
}

TEST_F(Manager, DynamicPasswordAndMobileRegistration) {
  Value sent;
  PEXOErrorObject error;
  manager->getDpassWithMobile_success_failure("13900000011", [&](const Value& v) { sent = v; },
                                              [&](const PEXOErrorObject& e) { error = e; });
  ASSERT_TRUE(until([&] { return !sent.isNull(); })) << error.domain;
  EXPECT_EQ(sent, Value::dict({{"errCode", "0"}, {"errMsg", "动态密码发送成功"}}));

  struct Before : accounttest::RecordingDelegate {
    size_t seen = 0;
    void pexoManager_beforeLoginSucceed(PEXOMainManager&, std::shared_ptr<PEXOLoginModel>) override {
      seen = taken().size() + 1;
    }
  };
  auto before = std::make_shared<Before>();
  m->setDelegate(before);
  std::shared_ptr<PEXOLoginModel> model;
  service->loginWithMobile_dpass_success_failure("13900000011", *module().dynamicPassword("13900000011"),
                                                 [&](std::shared_ptr<PEXOLoginModel> v) { model = v; },
                                                 [&](const PEXOErrorObject& e) { error = e; });
  ASSERT_TRUE(until([&] { return model != nullptr; })) << error.domain;
  EXPECT_EQ(before->seen, 1u);  // before the login result
  EXPECT_EQ(before->taken().at(0).name, "login");

  manager->enableNoPwdRegister = true;
  Value code;
  manager->getVerifyCodeForRegisterWithMobile_success_failure("13900000012", [&](const Value& v) { code = v; },
                                                              nullptr);
  ASSERT_TRUE(until([&] { return !code.isNull(); }));
  EXPECT_EQ(code["errMsg"].string(), "激活码发送成功");
  model.reset();
  manager->registerWithMobile_password_verifyCode_success_failure(
      "13900000012", "", *module().smsCode("13900000012"), [&](std::shared_ptr<PEXOLoginModel> v) { model = v; },
      [&](const PEXOErrorObject& e) { error = e; });
  ASSERT_TRUE(until([&] { return model != nullptr; })) << error.domain;
  auto info = module().lastUserinfo("/v2/pexo/phoneregverify");
  EXPECT_FALSE(info.contains("passwd"));
  EXPECT_EQ(info["phonenum"], "13900000012");
  EXPECT_EQ(form(peer().requests("PEXO_ACCOUNT_HOST", "/v2/pexo/phoneregverify").at(0))["nopsw"], "1");
}

TEST_F(Manager, QuickRegistrationSuggestsNamesAndAsksForACaptcha) {
  m->quickUserSignUp = true;
  addUser("taken");
  PEXOErrorObject error;
  manager->quickRegisterWithUsername_password_captcha_needCaptcha_success_failure(
      "taken", "pw", "", [](std::shared_ptr<platform::ui::Image>) {}, nullptr,
      [&](const PEXOErrorObject& e) { error = e; });
  ASSERT_TRUE(until([&] { return error.code != 0; }));
  EXPECT_EQ(error.domain, "用户名已被注册");
  EXPECT_EQ(error.userInfo["NSLocalizedRecoverySuggestion"], Value::array({"taken1", "taken_2"}));
  // The names come without a captcha block too.
  error = {};
  manager->quickRegisterWithUsername_password_captcha_needCaptcha_success_failure(
      "taken", "pw", "", nullptr, nullptr, [&](const PEXOErrorObject& e) { error = e; });
  ASSERT_TRUE(until([&] { return error.code != 0; }));
  EXPECT_EQ(error.userInfo["NSLocalizedRecoverySuggestion"], Value::array({"taken1", "taken_2"}));

  error = {};
  std::shared_ptr<platform::ui::Image> image;
  bool asked = false;
  manager->quickRegisterWithUsername_password_captcha_needCaptcha_success_failure(
      "captcha-new", "pw", "",
      [&](std::shared_ptr<platform::ui::Image> i) {
        asked = true;
        image = i;
      },
      nullptr, [&](const PEXOErrorObject& e) { error = e; });
  ASSERT_TRUE(until([&] { return asked && error.code != 0; }));
  EXPECT_TRUE(image);
  EXPECT_EQ(error.domain, "请输入验证码");
  std::shared_ptr<PEXOLoginModel> model;
  manager->quickRegisterWithUsername_password_captcha_needCaptcha_success_failure(
      "captcha-new", "pw", fqpeer::AccountModule::captchaCode(manager->captchaStr),
      [](std::shared_ptr<platform::ui::Image>) {}, [&](std::shared_ptr<PEXOLoginModel> v) { model = v; },
      [&](const PEXOErrorObject& e) { error = e; });
  ASSERT_TRUE(until([&] { return model != nullptr; })) << error.domain;
  EXPECT_EQ(module().lastUserinfo("/v2/pexo/reg/quick")["loginpass"], "pw");
  EXPECT_EQ(delegate->taken().back().name, "login");
}

class UpwardSMS : public Manager {
 protected:
  void SetUp() override {
    Manager::SetUp();
    clock = std::make_shared<fnd::ManualClock>();
    fnd::setCurrentClock(clock);
  }
  // Runs the polling: each check's answer, then 0.4 s to the next, until it ends.
  void poll(const std::function<bool()>& ended, int maxChecks = 20) {
    for (int i = 0; i < maxChecks; ++i) {
      ASSERT_TRUE(until([&] { return ended() || fnd::RunLoop::main().pendingCount() > 0; }));
      if (ended()) return;
      checksAt.push_back(clock->epochSeconds());
      fnd::RunLoop::main().runFor(400);
    }
    FAIL() << "the polling did not end";
  }
  size_t checks() { return peer().requests("PEXO_ACCOUNT_HOST", "/v2/pexo/smsgetlogin").size(); }
  std::shared_ptr<fnd::ManualClock> clock;
  std::vector<double> checksAt;
};

TEST_F(UpwardSMS, ChecksAreApartUntilTheMessageCameAndStopOnSuccess) {
  std::string sms = service->getUpwardSMSContentForRegister();
  EXPECT_TRUE(std::regex_match(sms, std::regex("[0-9A-F]{32}-[0-9]+(\\.[0-9]+)?,发送即可注册"))) << sms;
  std::shared_ptr<PEXOLoginModel> model;
  PEXOErrorObject error;
  service->registerBySendSMS_timeout_success_failure(
      sms, 10, [&](std::shared_ptr<PEXOLoginModel> v) { model = v; }, [&](const PEXOErrorObject& e) { error = e; });
  poll([&] {
    if (checks() == 3) module().markSMSReceived(sms);
    return model != nullptr || error.code != 0;
  });
  ASSERT_TRUE(model) << error.domain;
  EXPECT_EQ(checks(), 4u);
  ASSERT_EQ(checksAt.size(), 3u);
  EXPECT_NEAR(checksAt[1] - checksAt[0], 0.4, 1e-6);
  fnd::RunLoop::main().runFor(2000);
  EXPECT_EQ(checks(), 4u);
}

TEST_F(UpwardSMS, EndsAtTheTimeOutWhateverTheFailures) {
  PEXOErrorObject error;
  service->registerBySendSMS_timeout_success_failure("not-sent", 0, nullptr,
                                                     [&](const PEXOErrorObject& e) { error = e; });
  poll([&] { return error.code != 0; });
  EXPECT_EQ(error.domain, "没有收到你的短信，请重试");
  EXPECT_EQ(error.code, 7);
  EXPECT_EQ(checks(), 1u);

  // A refusal that resets the try count still ends at the time-out, with its own error.
  peer().fault("PEXO_ACCOUNT_HOST", "/v2/pexo/smsgetlogin",
               fqpeer::Fault::replace(fqtest::Reply::json(R"({"errno":9,"sdk":{"action":"msg","msg":"稍后再试"}})")));
  error = {};
  service->registerBySendSMS_timeout_success_failure("still", 1.0, nullptr,
                                                     [&](const PEXOErrorObject& e) { error = e; });
  poll([&] { return error.code != 0; });
  EXPECT_EQ(error.code, 9);
  EXPECT_EQ(error.domain, "稍后再试");
  EXPECT_EQ(checks(), 1u + 4u);

  // Three transport failures in a row end it before the time-out.
  peer().fault("PEXO_ACCOUNT_HOST", "/v2/pexo/smsgetlogin", fqpeer::Fault::refuse());
  module().refuseFallbacks(true);
  error = {};
  service->registerBySendSMS_timeout_success_failure("gone", 100, nullptr,
                                                     [&](const PEXOErrorObject& e) { error = e; });
  poll([&] { return error.code != 0; });
  EXPECT_EQ(error.domain, "网络异常，请检查网络后重试");
}

TEST_F(Manager, RegisterServiceSignsTheSentTextAndReportsRawAnswers) {
  auto reg = m->registerService();
  EXPECT_EQ(reg, m->registerService());
  Answers a;
  reg->registerAtOnceWithSMSContent_onCompletion_onError("hi there", a.completion(), a.error());
  ASSERT_TRUE(until([&] { return a.count() == 1; }));
  ASSERT_EQ(a.failed.size(), 1u);
  EXPECT_EQ(a.failed[0]["errno"].integerValue(), 2);
  auto r = peer().requests("PEXO_ACCOUNT_HOST", "/v2/pexo/smsgetlogin").at(0);
  std::string text = "appid=1&sms=hi%20there&tpl=wwdemo";
  EXPECT_EQ(r.body, text + "&sig=" + fqpeer::md5Hex(text + "&sign_key=" + m->appkey()));

  // A cancelled request reports nothing; the next one reports to its own blocks.
  Answers dropped;
  peer().fault("PEXO_ACCOUNT_HOST", "/v2/pexo/smsgetlogin", fqpeer::Fault::delay(200).once());
  reg->registerAtOnceWithSMSContent_onCompletion_onError("hi there", dropped.completion(), dropped.error());
  reg->cancelAllRequest();
  EXPECT_TRUE(reg->requestConnections().empty());
  module().markSMSReceived("hi there");
  reg->registerAtOnceWithSMSContent_onCompletion_onError("hi there", a.completion(), a.error());
  ASSERT_TRUE(until([&] { return a.count() == 2; }));
  EXPECT_EQ(a.done.size(), 1u);
  EXPECT_EQ(dropped.count(), 0u);

  peer().fault("PEXO_ACCOUNT_HOST", "/v2/pexo/smsgetlogin", fqpeer::Fault::replace(fqtest::Reply::html("<p>")));
  reg->registerAtOnceWithSMSContent_onCompletion_onError("x", a.completion(), a.error());
  ASSERT_TRUE(until([&] { return a.count() == 3; }));
  peer().fault("PEXO_ACCOUNT_HOST", "/v2/pexo/smsgetlogin", fqpeer::Fault::replace(fqtest::Reply::json(R"({"errno":"0"})")));
  EXPECT_TRUE(a.failed.back().isNull());
  reg->registerAtOnceWithSMSContent_onCompletion_onError("x", a.completion(), a.error());
  ASSERT_TRUE(until([&] { return a.count() == 4; }));
  EXPECT_EQ(a.done.size(), 2u);
}

TEST_F(Manager, CancelDropsTheAnswersWaitingAndLetsLoadsUnderWayReport) {
  auto user = addUser("cancel");
  // An answer waiting on the manager's queue reaches nobody.
  auto queue = manager->enhancedLoginQueue();
  queue->setSuspended(true);
  manager->loginWithUsername_password_captcha("cancel", user.password, "");
  ASSERT_TRUE(until([&] { return queue->operationCount() == 1; }));
  manager->cancenlAllRequest();
  queue->setSuspended(false);
  ASSERT_TRUE(queue->drain());
  fnd::RunLoop::main().runUntilIdle();
  EXPECT_TRUE(login->calls.empty());
  EXPECT_EQ(logins(), 1u);
  // A load still under way when the cancel comes reports as usual.
  // The peer holds its answer until the cancel has been made.
  auto gate = std::make_shared<std::promise<void>>();
  std::shared_future<void> opened = gate->get_future().share();
  fqpeer::Fault held;
  held.apply = [opened](const fqpeer::Request&, fqtest::Reply reply) {
    opened.wait_for(std::chrono::seconds(60));
    return reply;
  };
  peer().fault("PEXO_ACCOUNT_HOST", "/v2/pexo/login", held.once());
  manager->loginWithUsername_password_captcha("cancel", user.password, "");
  manager->cancenlAllRequest();
  gate->set_value();
  ASSERT_TRUE(until([&] { return !login->calls.empty(); }));
  fnd::RunLoop::main().runUntilIdle();
  EXPECT_EQ(login->calls, (std::vector<std::string>{"succeed"}));
  EXPECT_EQ(logins(), 2u);
}

}  // namespace
