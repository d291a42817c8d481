/*
 * Builds the service URLs by appending a fixed path to one of three hosts. The constructor reads
 * the hosts from the settings, and sharedAPI makes the one shared object with the set that Env
 * selects. The getters only read the hosts and return a new string, so they need no lock.
 * Parameters are not part of these URLs; the calls send them separately.
 */
#include "app/core/server_api.h"

#include "app/core/env.h"
#include "platform/foundation/settings.h"

using platform::foundation::Settings;

std::shared_ptr<ServerAPI> ServerAPI::sharedAPI() {
  // A local static is initialised once even when several threads arrive together. isProd is read
  // only at that moment, so a later change of environment does not move the shared object to other
  // hosts.
  static std::shared_ptr<ServerAPI> instance =
      std::make_shared<ServerAPI>(Env::sharedEnv()->isProd());
  return instance;
}

ServerAPI::ServerAPI(bool isProd) {
  // One suffix serves all three keys, which keeps the hosts in the same set: with isProd false
  // they come from FERNQUILL_HOST.test, RW_HOST.test and FERNQUILL_MARK_HOST.test.
  const std::string variant = isProd ? ".prod" : ".test";
  // The hosts are joined to the paths as they are. Since the paths begin with a slash, a host
  // setting that ends in one would give a double slash.
  main_ = Settings::stringForKey("FERNQUILL_HOST" + variant);
  upload_ = Settings::stringForKey("RW_HOST" + variant);
  mark_ = Settings::stringForKey("FERNQUILL_MARK_HOST" + variant);
}

// The chosen set here too, so that a test session never reaches production.
std::string ServerAPI::getUrlWithUserScore() const { return main_ + "/app/appService/getCurrentScore"; }
std::string ServerAPI::getUrlWithRankList() const { return main_ + "/app/appRank/listV2"; }
std::string ServerAPI::getUrlWithNoticesList() const { return main_ + "/app/appService/getAllNotice"; }
// The history, task info, GEO and scene getters all return this same address, so the URL alone
// does not tell these calls apart. A change of path has to be made in all four.
std::string ServerAPI::getUrlWithHistoryTaskList() const { return main_ + "/app/appTaskV2/querylist"; }
std::string ServerAPI::getUrlWithTaskInfoList() const { return main_ + "/app/appTaskV2/querylist"; }
std::string ServerAPI::getUrlWithGEOTaskInfoList() const { return main_ + "/app/appTaskV2/querylist"; }
std::string ServerAPI::getUrlWithApplyTask() const { return main_ + "/app/appTaskV2/apply"; }
std::string ServerAPI::getUrlWithSubmitTask() const { return main_ + "/app/appTaskV2/submit"; }
// The one getter that uses the upload host; the log archive below goes to the main host.
std::string ServerAPI::getUrlWithUploadFile() const { return upload_ + "/app/appFile/upload"; }
std::string ServerAPI::getUrlWithUploadLogZip() const { return main_ + "/fernquill/app/uploadLog"; }
std::string ServerAPI::getUrlWithFeedback() const { return main_ + "/app/appFeedback/add"; }
std::string ServerAPI::getUrlWithSceneList() const { return main_ + "/app/appTaskV2/querylist"; }
std::string ServerAPI::getUrlWithRegisteDevice() const { return main_ + "/app/appService/registerDevice"; }
std::string ServerAPI::getUrlWithAddRealtion() const { return main_ + "/app/appUserLevel/add"; }
std::string ServerAPI::getUrlWithChannelTaskInfo() const { return main_ + "/app/appTaskV2/queryDetail"; }
std::string ServerAPI::getUrlWithChannelDetai() const { return main_ + "/app/appCrowdSpread/detail"; }
std::string ServerAPI::getUrlWithUserRegister() const { return main_ + "/fernquill/a/userI/recordUserSource"; }
std::string ServerAPI::getUrlWithVoteList() const { return main_ + "/app/appVote/detail"; }
std::string ServerAPI::getUrlWithVoteAdd() const { return main_ + "/app/appVoteUserChoice"; }
std::string ServerAPI::getUrlWithActionLogAdd() const { return main_ + "/app/actionLog/add"; }
std::string ServerAPI::getUrlWithSearchNewInfo() const { return main_ + "/app/RecentUserQWInfo/detail"; }
// The list and the detail differ only in the trailing "/list"; without it the request would reach
// the detail operation. The month pair follows the same pattern.
std::string ServerAPI::getUrlWithScoreByTask() const { return main_ + "/app/appUserScore/project/list"; }
std::string ServerAPI::getUrlWithScoreDetailByTask() const { return main_ + "/app/appUserScore/project"; }
std::string ServerAPI::getUrlWithScoreByMonth() const { return main_ + "/app/appUserScore/month/list"; }
std::string ServerAPI::getUrlWithScoreDetailByMonth() const { return main_ + "/app/appUserScore/month"; }
std::string ServerAPI::getUrlWithBindPhoneInfo() const { return main_ + "/app/appUserPhone/Binded"; }
std::string ServerAPI::getUrlWithBindPhoneSendMessage() const { return main_ + "/app/appUserPhone/sendMessage"; }
std::string ServerAPI::getUrlWithBindPhoneVerifyCode() const { return main_ + "/app/appUserPhone/verifyCode"; }
std::string ServerAPI::getUrlWithTaskInfoStatus() const { return main_ + "/app/appTaskV2/verify"; }
std::string ServerAPI::getUrlWithUserCheckIn() const { return main_ + "/app/appService/CheckIn"; }
std::string ServerAPI::getUrlWithShareInfo() const { return main_ + "/app/appCrowdSpread/getShareLink"; }
// From here on the addresses use the marking host, which has its own setting and can differ from
// the main one.
std::string ServerAPI::getMarkTaskList() const { return mark_ + "/mark/app/getList"; }
// URL paths are case sensitive in general, so keep capitals such as those in "View" and "RankList"
// exactly.
std::string ServerAPI::getMarkTaskDetail() const { return mark_ + "/mark/app/View"; }
std::string ServerAPI::getMarkTaskRankList() const { return mark_ + "/mark/app/RankList"; }
std::string ServerAPI::getUrlMarkTaskDoPage() const { return mark_ + "/mark/app/getPage"; }
std::string ServerAPI::submitMarkPage() const { return mark_ + "/mark/app/submit"; }
std::string ServerAPI::enterMarkPage() const { return mark_ + "/mark/app/enter"; }
std::string ServerAPI::returnMarkPage() const { return mark_ + "/mark/app/return"; }
