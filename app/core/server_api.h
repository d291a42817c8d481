// Where the service lives: three hosts picked once from the production or
// the test set, and one full URL per server operation. Any thread after
// creation (the hosts never change).
#pragma once

#include <memory>
#include <string>

class ServerAPI {
 public:
  // Made on first use with Env::isProd.
  static std::shared_ptr<ServerAPI> sharedAPI();
  // The hosts of one set, from the settings FERNQUILL_HOST, RW_HOST and
  // FERNQUILL_MARK_HOST (".prod" or ".test").
  explicit ServerAPI(bool isProd);

  const std::string& FERNQUILL_HOST() const { return main_; }
  const std::string& RW_HOST() const { return upload_; }
  const std::string& FERNQUILL_MARK_HOST() const { return mark_; }

  std::string getUrlWithUserScore() const;
  std::string getUrlWithRankList() const;
  std::string getUrlWithNoticesList() const;
  std::string getUrlWithHistoryTaskList() const;
  std::string getUrlWithTaskInfoList() const;
  std::string getUrlWithGEOTaskInfoList() const;
  std::string getUrlWithApplyTask() const;
  std::string getUrlWithSubmitTask() const;
  std::string getUrlWithUploadFile() const;
  std::string getUrlWithUploadLogZip() const;
  std::string getUrlWithFeedback() const;
  std::string getUrlWithSceneList() const;
  std::string getUrlWithRegisteDevice() const;
  std::string getUrlWithAddRealtion() const;
  std::string getUrlWithChannelTaskInfo() const;
  std::string getUrlWithChannelDetai() const;
  std::string getUrlWithUserRegister() const;
  std::string getUrlWithVoteList() const;
  std::string getUrlWithVoteAdd() const;
  std::string getUrlWithActionLogAdd() const;
  std::string getUrlWithSearchNewInfo() const;
  std::string getUrlWithScoreByTask() const;
  std::string getUrlWithScoreDetailByTask() const;
  std::string getUrlWithScoreByMonth() const;
  std::string getUrlWithScoreDetailByMonth() const;
  std::string getUrlWithBindPhoneInfo() const;
  std::string getUrlWithBindPhoneSendMessage() const;
  std::string getUrlWithBindPhoneVerifyCode() const;
  std::string getUrlWithTaskInfoStatus() const;
  std::string getUrlWithUserCheckIn() const;
  std::string getUrlWithShareInfo() const;
  std::string getMarkTaskList() const;
  std::string getMarkTaskDetail() const;
  std::string getMarkTaskRankList() const;
  std::string getUrlMarkTaskDoPage() const;
  std::string submitMarkPage() const;
  std::string enterMarkPage() const;
  std::string returnMarkPage() const;

 private:
  std::string main_, upload_, mark_;
};
