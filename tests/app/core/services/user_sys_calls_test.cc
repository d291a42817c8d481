// User and system calls on the wire: parameters, defaults, states, and the
// registrations reporting what happened.
#include <gtest/gtest.h>

#include "app/core/env.h"
#include "app/core/services/web_service_calls.h"
#include "app/core/util/strings.h"
#include "platform/foundation/files.h"
#include "platform/foundation/sandbox.h"
#include "tests/app/core/services/services_fixture.h"

using platform::foundation::FileManager;
using platform::foundation::Value;

namespace fqtest {
namespace {

// Carries no errMsg key and a result of "Success", so it counts as a success for each call tested
// here. The msg text "ok" is there to prove that the body reaches the delegate.
constexpr const char* kSuccess = R"({"result":{"result":"Success","msg":"ok"}})";

class UserSysCallsTest : public ServicesTest {
 protected:
  // Shared because the service calls take their delegate as a shared_ptr. gtest builds a new
  // fixture for each test, but a test that loops over cases has to replace the recorder itself,
  // since last() expects exactly one call in it.
  std::shared_ptr<Recorder> recorder_ = std::make_shared<Recorder>();
  // Waits for the delegate to be called and then settles before counting, so that a second
  // callback arriving a little late is still counted. It uses EXPECT because gtest's ASSERT macros
  // cannot stand in a function that returns a value.
  RecordedRequest last(const std::string& path) {
    EXPECT_TRUE(waitFor(*recorder_));
    settle();
    EXPECT_EQ(recorder_->calls.size(), 1u);
    return server().lastRequest(path);
  }
};

// The notice list sends its parameters in the query string, unlike the form calls below. The time
// is compared as plain text, so its space and colons have to survive URL encoding and decoding.
TEST_F(UserSysCallsTest, NoticesCarryTheConfiguredAppId) {
  server().on("/app/appService/getAllNotice", Reply::json(kSuccess));
  WebService_User::callServiceWithNoticesList_andUpdateTime(recorder_, "2024-01-01 00:00:00");
  auto request = last("/app/appService/getAllNotice");
  EXPECT_EQ(request.queryParam("app_id"), "1000");
  EXPECT_EQ(request.queryParam("update_time"), "2024-01-01 00:00:00");
  // A successful call reports a number of its own: 2 for the notices, 4 and 5 for the two
  // registrations, 8 for the action log. A delegate shared by several calls can tell them apart by
  // it.
  EXPECT_EQ(recorder_->calls[0].state, 2);
  EXPECT_EQ(recorder_->value()["result"]["msg"].stringValue(), "ok");
}

// The expected check-in time 1700000000123 and the client_time built from 1700000000.123 are one
// instant in milliseconds and in seconds. Both rows hold only while the calls read a clock fixed
// at that moment.
TEST_F(UserSysCallsTest, FormCallsParametersAndStates) {
  struct Case {
    const char* path;
    std::function<void(std::shared_ptr<TaskManageDelegate>)> call;
    std::vector<std::pair<std::string, std::string>> fields;  // in order, before the defaults
    int32_t state;
    // True where the delegate receives the parsed reply as its data, false where it gets no
    // dictionary, as for the user source and the feedback.
    bool replyAsData;
  } cases[] = {
      {"/app/appUserPhone/sendMessage",
       [](auto d) { WebService_User::callServiceWithUserBindSendMessageWithDelegate_andPhone(d, "13800000000"); },
       {{"phone_number", "13800000000"}}, 0, true},
      {"/app/appUserPhone/verifyCode",
       [](auto d) {
         // The short number "138" is expected on the wire as given: the call passes phone and code
         // on without checking their length.
         WebService_User::callServiceWithUserBindVerifyCodeWithDelegate_andPhone_andCheckNum(d, "138", "4321");
       },
       {{"phone_number", "138"}, {"checknum", "4321"}}, 0, true},
      {"/app/appService/CheckIn", [](auto d) { WebService_User::callServiceWithUserCheckInWithDelegate(d); },
       {{"time", "1700000000123"}, {"token", "3d731636e4681794be02a30cc0cf4402"}}, 0, true},
      {"/fernquill/a/userI/recordUserSource",
       [](auto d) { WebService_User::callServiceWithUserRegisterWithDelegate(d); }, {{"_from", "quarnwork"}}, 4,
       false},
      {"/app/appFeedback/add",
       [](auto d) { WebService_Sys::callServiceWithFeedback_andDelegate("很好 & fine", d); },
       {{"scene_id", "1"}, {"content", "很好 & fine"}, {"type", "ios"}}, 0, false},
      {"/app/actionLog/add", [](auto d) { WebService_Sys::callServiceWithActionLog_andDelegate("EnterApp", d); },
       {{"client_time", NSDate_QW::toStandardful(platform::foundation::Date{1700000000.123})},
        {"main_channel", "online"},
        {"channel_name", "online"},
        {"personal_channel", "online"},
        {"action", "EnterApp"}},
       8, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // One recorder for the whole table would hold two calls after the second case and fail the
    // count in last().
    recorder_ = std::make_shared<Recorder>();
    // The reply has to be registered before the call goes out, or the request could arrive with no
    // answer waiting for it.
    server().on(c.path, Reply::json(kSuccess));
    c.call(recorder_);
    auto request = last(c.path);
    EXPECT_EQ(request.method, "POST");
    auto fields = formFields(request.body);
    // Guards the indexing in the loop below. More fields than listed are fine, because the
    // defaults follow them: sendMessage lists one field, yet its body must also hold app_id.
    ASSERT_GE(fields.size(), c.fields.size());
    for (size_t i = 0; i < c.fields.size(); ++i) EXPECT_EQ(fields[i], c.fields[i]);
    EXPECT_EQ(formValue(request.body, "app_id"), "1000");
    // The app id travels twice in a POST, once as a form field and once in the query string.
    EXPECT_EQ(request.queryParam("app_id"), "1000");
    EXPECT_EQ(recorder_->calls[0].state, c.state);
    EXPECT_EQ(recorder_->value().isDictionary(), c.replyAsData);
  }
}

// Each registration is answered in three ways: a success, an HTTP 500 and a well-formed reply with
// an errMsg. The first gives the call's own state, the other two the common failure state 1.
TEST_F(UserSysCallsTest, RegistrationsReportFailures) {
  struct Case {
    const char* path;
    std::function<void(std::shared_ptr<TaskManageDelegate>)> call;
    int32_t success;
  } cases[] = {
      {"/fernquill/a/userI/recordUserSource",
       [](auto d) { WebService_User::callServiceWithUserRegisterWithDelegate(d); }, 4},
      {"/app/appService/registerDevice",
       [](auto d) {
         WebService_Sys::callServiceWithDeviceRegister_andPushAppId_andPushChannelId_andPushUserId_andDelegate(
             "tok", "a", "c", "u", d);
       },
       5},
  };
  for (const auto& c : cases) {
    // The three pairs must deduce to one type to form the list, which works because c.success is
    // an int32_t, the same type as the literal 1. A state of another integer type would not
    // compile here.
    for (auto [reply, state] : {std::pair{Reply::json(kSuccess), c.success},
                                std::pair{Reply::code(500), 1},
                                std::pair{Reply::json(R"({"errMsg":"bad"})"), 1}}) {
      SCOPED_TRACE(std::string(c.path) + " " + std::to_string(reply.status));
      recorder_ = std::make_shared<Recorder>();
      server().on(c.path, reply);
      c.call(recorder_);
      // The returned request is not needed. The call is made for its wait and for its check that
      // the delegate was called once.
      last(c.path);
      EXPECT_EQ(recorder_->calls[0].state, state);
      // Holds for the success as well: a registration tells its delegate the state and nothing
      // more.
      EXPECT_FALSE(recorder_->calls[0].data.has_value());
    }
  }
}

// The four texts differ so that swapped arguments show up. The first argument, the device token,
// is sent as device_id, while the other three go out under push_ names.
TEST_F(UserSysCallsTest, DeviceRegistrationFields) {
  server().on("/app/appService/registerDevice", Reply::json(kSuccess));
  WebService_Sys::callServiceWithDeviceRegister_andPushAppId_andPushChannelId_andPushUserId_andDelegate(
      "token-1", "app-2", "channel-3", "user-4", recorder_);
  auto request = last("/app/appService/registerDevice");
  EXPECT_EQ(formValue(request.body, "push_app_id"), "app-2");
  EXPECT_EQ(formValue(request.body, "push_channel_id"), "channel-3");
  EXPECT_EQ(formValue(request.body, "push_user_id"), "user-4");
  EXPECT_EQ(formValue(request.body, "device_id"), "token-1");
  // device_info is one form field whose value is itself a JSON text, so it is decoded twice: first
  // as a form value, then as JSON.
  Value info = platform::foundation::parseJson(formValue(request.body, "device_info")).value;
  EXPECT_EQ(info["BRAND"].stringValue(), "APPLE");
  // Comparing vectors fixes the order too. The expected order is not alphabetical, so the keys
  // have to come back as they were written.
  EXPECT_EQ(info.keys(),
            (std::vector<std::string>{"network_type", "network_sub_type", "RELEASE", "BRAND", "MODEL"}));
}

// Only "3G/2G" is translated: the type becomes "Mobile" and the original text moves to the sub
// type. Other network names pass through as the type, with an empty sub type.
TEST_F(UserSysCallsTest, DeviceDescription) {
  struct Case {
    const char* net;
    // Printed with one decimal, so 10.0f gives "iOS 10.0" and not "iOS 10", and 9.3f shows none of
    // its binary rounding error.
    float version;
    const char* type;
    const char* sub;
    const char* release;
  } cases[] = {
      {"3G/2G", 9.3f, "Mobile", "3G/2G", "iOS 9.3"},
      {"wifi", 10.0f, "wifi", "", "iOS 10.0"},
      {"no net", 8.1f, "no net", "", "iOS 8.1"},
  };
  for (const auto& c : cases) {
    Value info = platform::foundation::parseJson(WebService_Sys::deviceInfo(c.net, c.version, "iPhone 6")).value;
    EXPECT_EQ(info["network_type"].stringValue(), c.type);
    EXPECT_EQ(info["network_sub_type"].stringValue(), c.sub);
    EXPECT_EQ(info["RELEASE"].stringValue(), c.release);
    EXPECT_EQ(info["MODEL"].stringValue(), "iPhone 6");
  }
}

TEST_F(UserSysCallsTest, LogZipGoesAsLogfile) {
  server().on("/fernquill/app/uploadLog", Reply::json(kSuccess));
  FileManager::createDirectory(platform::foundation::Sandbox::tmpPath());
  // An ASSERT, since without the zip there is nothing to upload and the checks below would
  // mislead. The content is plain text, not a real archive: the upload has to carry the bytes as
  // they are.
  ASSERT_TRUE(FileManager::writeAtomically(Env::zipPath(), "PK zip"));
  WebService_Sys::callServiceWithUploadLogZipWithDelegate(recorder_);
  auto request = last("/fernquill/app/uploadLog");
  auto parts = multipartParts(request.body);
  // This upload spells the field appid, while the form calls above use app_id.
  EXPECT_EQ(partValue(parts, "appid"), "1000");
  EXPECT_EQ(partValue(parts, "desc"), "ios log");
  // The file part comes last, after the text fields, and its name is the plain file name without a
  // directory.
  EXPECT_EQ(parts.back().name, "logfile");
  EXPECT_EQ(parts.back().filename, "test.zip");
  EXPECT_EQ(parts.back().content, "PK zip");
  EXPECT_EQ(recorder_->calls[0].state, 0);
}

}  // namespace
}  // namespace fqtest
