#include "app/core/qw_parser.h"
#include "app/core/server_api.h"
#include "app/core/services/call_support.h"
#include "app/core/services/service_tokens.h"
#include "app/core/services/web_service_calls.h"

using platform::foundation::Value;
using namespace FQServiceCall;

namespace WebService_User {

namespace {

// Calls whose result is the reply itself.
void sendForReply(const std::string& url, int32_t urlType, const Value& params, bool modifier,
                  int32_t state, std::shared_ptr<TaskManageDelegate> delegate) {
  sendChecked(url, urlType, params, Value(), false, modifier, delegate,
              [delegate, state](Value& reply) { tell(delegate, state, std::any(reply)); });
}

}  // namespace

void callServiceWithNoticesList_andUpdateTime(std::shared_ptr<TaskManageDelegate> delegate,
                                              const std::string& updateTime) {
  sendChecked(ServerAPI::sharedAPI()->getUrlWithNoticesList(), kGet,
              Value::dict({{"app_id", "6"}, {"update_time", updateTime}}), Value(), false, true, delegate,
              [delegate](Value& reply) {
                tell(delegate, TaskManageStateNotices, std::any(QWParser::processNoticesList(reply)));
              });
}

void callServiceWithUserRegisterWithDelegate(std::shared_ptr<TaskManageDelegate> delegate) {
  sendChecked(ServerAPI::sharedAPI()->getUrlWithUserRegister(), kPost,
              Value::dict({{"_from", "quarnwork"}}), Value(), false, true, delegate,
              [delegate](Value&) { tell(delegate, TaskManageStateUserRegistered); });
}

void callServiceWithUserBindSendMessageWithDelegate_andPhone(
    std::shared_ptr<TaskManageDelegate> delegate, const std::string& phone) {
  sendForReply(ServerAPI::sharedAPI()->getUrlWithBindPhoneSendMessage(), kPost,
               Value::dict({{"phone_number", phone}}), true, TaskManageStateSuccess,
               std::move(delegate));
}

void callServiceWithUserBindVerifyCodeWithDelegate_andPhone_andCheckNum(
    std::shared_ptr<TaskManageDelegate> delegate, const std::string& phone,
    const std::string& checkNum) {
  sendForReply(ServerAPI::sharedAPI()->getUrlWithBindPhoneVerifyCode(), kPost,
               Value::dict({{"phone_number", phone}, {"checknum", checkNum}}), true,
               TaskManageStateSuccess, std::move(delegate));
}

void callServiceWithUserCheckInWithDelegate(std::shared_ptr<TaskManageDelegate> delegate) {
  const std::string time = FQServiceToken::nowMilliseconds();
  sendForReply(ServerAPI::sharedAPI()->getUrlWithUserCheckIn(), kPost,
               Value::dict({{"time", time}, {"token", FQServiceToken::checkInToken(time)}}), true,
               TaskManageStateSuccess, std::move(delegate));
}

}  // namespace WebService_User
