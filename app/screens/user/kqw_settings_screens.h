// The settings tab with the notice synchronisation, the notices list and
// detail, feedback and the about page. Main thread (the store lookup of the
// update check runs on a background queue).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/fq_models.h"
#include "app/core/web_service.h"
#include "app/screens/base/kqw_view_controller.h"
#include "kits/account/PEXOLib/Classes/PEXOMainManager.h"
#include "platform/foundation/notification_center.h"
#include "platform/ui/alert.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view_controller.h"
#include "platform/ui/text_input.h"

class KQWLogisticsViewController : public platform::ui::TableViewController,
                                   public PEXOMainManagerDelegate,
                                   public TaskManageDelegate,
                                   public platform::ui::ActionSheetDelegate,
                                   public platform::ui::AlertViewDelegate {
 public:
  KQWLogisticsViewController();
  // Posted (object: none) after an answer of the service changed the
  // stored notices.
  static constexpr const char* kNoticesStoredNotification = "NOTICES-STORED";
  void viewDidLoad() override;
  // The synchronisation, then "HIDE-REFRESH".
  void viewWillAppear(bool animated) override;
  // Asks for the notices changed since the newest stored one and shows the
  // stored unread count at once.
  void synchroniseNotices();
  void completeWithState_andData(int32_t state, const std::any& data) override;
  void tableView_didSelectRowAtIndexPath(platform::ui::TableView& t, platform::ui::IndexPath ip) override;
  std::optional<double> tableView_heightForHeaderInSection(platform::ui::TableView& t, long s) override;
  // Runs the store lookup on a background queue.
  void checkNewVersion();
  // The answers of the lookup, on the main thread.
  virtual void alertUpdate(const std::string& notes);
  virtual void alertNoNewVersion();
  void alertView_clickedButtonAtIndex(platform::ui::AlertView& alert, long index) override;
  void logout();
  void actionSheet_didDismissWithButtonIndex(platform::ui::ActionSheet& sheet, long index) override;
  void pexoManager_didLoginSucceed(PEXOMainManager&, std::shared_ptr<PEXOLoginModel>) override {}
  void pexoManager_didLoginFail(PEXOMainManager&, std::shared_ptr<PEXOLoginModel>) override {}
  void pexoManager_didFillUnameSucceed(PEXOMainManager&, std::shared_ptr<PEXOLoginModel>) override {}
  void pexoManager_didRegistVerified(PEXOMainManager&, std::shared_ptr<PEXOLoginModel>) override {}
  void pexoManager_didOauthLoginSucceed(PEXOMainManager&, std::shared_ptr<PEXOLoginModel>) override {}
  void pexoManager_didLogOut(PEXOMainManager& manager, std::shared_ptr<PEXOLoginModel> model) override;

  // Shows the unread count (hidden below 1).
  void setBadge(long count);
  platform::ui::Label* noticeCount() const { return noticeCount_.get(); }
  const std::string& noticeCountClone() const { return noticeCountClone_; }
  // The synchronisation's start: the newest stored notice's time, else
  // 2013-11-01 00:00:00 local time, in whole seconds.
  static long syncSince();

 private:
  std::shared_ptr<platform::ui::Label> noticeCount_;
  std::string noticeCountClone_;
  std::vector<std::string> rows_;
};

// The stored notices, read when the list loads and again whenever the
// settings screen has stored what the service answered. As a tab of the
// main screen (not opened from the settings) it has the settings screen
// synchronise each time it is shown.
class KQWNoticesListViewController : public KQWViewController,
                                     public platform::ui::TableViewDataSource,
                                     public platform::ui::TableViewDelegate {
 public:
  ~KQWNoticesListViewController() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void noticesStored(const platform::foundation::Notification& n);
  long tableView_numberOfRowsInSection(platform::ui::TableView& t, long section) override;
  platform::ui::TableViewCellPtr tableView_cellForRowAtIndexPath(platform::ui::TableView& t,
                                                                 platform::ui::IndexPath ip) override;
  std::optional<double> tableView_heightForRowAtIndexPath(platform::ui::TableView& t, platform::ui::IndexPath ip) override;
  std::shared_ptr<platform::ui::View> tableView_viewForFooterInSection(platform::ui::TableView&, long) override;
  void tableView_didSelectRowAtIndexPath(platform::ui::TableView& t, platform::ui::IndexPath ip) override;
  // The icon of a notice by read state and link.
  static std::string iconName(const FQMessage& notice);

  std::weak_ptr<KQWLogisticsViewController> logViewController;
  const std::vector<std::shared_ptr<FQMessage>>& noticeData() const { return noticeData_; }
  platform::ui::TableView* noticeList() const { return noticeList_.get(); }

 private:
  void readStore();
  std::vector<std::shared_ptr<FQMessage>> noticeData_;
  std::shared_ptr<platform::ui::TableView> noticeList_;
};

class KQWNoticeDetailViewController : public KQWViewController {
 public:
  void viewDidLoad() override;
  std::shared_ptr<FQMessage> notice;
  platform::ui::Label* noticeTitle() const { return noticeTitle_.get(); }
  platform::ui::Label* time() const { return time_.get(); }

 private:
  std::shared_ptr<platform::ui::Label> noticeTitle_, time_;
};

class KQWFeedbackViewController : public KQWViewController,
                                  public TaskManageDelegate,
                                  public platform::ui::TextViewDelegate,
                                  public platform::ui::AlertViewDelegate {
 public:
  static constexpr const char* kPlaceholder = "请输入您对VeskarWovenlot的意见（200字以内）";
  void viewDidLoad() override;
  bool textViewShouldBeginEditing(platform::ui::TextView& v) override;
  // A touch beside the text closes the keyboard.
  void touchesBegan_withEvent(const platform::ui::TouchSet& touches, const platform::ui::Event& event) override;
  void submit();
  void completeWithState_andData(int32_t state, const std::any& data) override;
  void alertView_clickedButtonAtIndex(platform::ui::AlertView& alert, long index) override;
  platform::ui::TextView* content() const { return content_.get(); }

 private:
  std::shared_ptr<platform::ui::TextView> content_;
};

class KQWAboutViewController : public KQWViewController {
 public:
  // How the program ends after the hidden switch (the application's normal
  // termination, then exit status 0); tests replace it.
  static std::function<void()>& terminator();
  void viewDidLoad() override;
  // The hidden switch: the tenth tap on this screen, and every later one,
  // flips "revert" and ends the program, however slow the taps.
  void singleTap();
  int tapCount() const { return tapCount_; }
  std::string introductionText() const;
  std::string contactText() const;
  // The page's three framed blocks, in their order on the page.
  std::shared_ptr<platform::ui::View> buildIntroductionView();
  std::shared_ptr<platform::ui::View> buildLawView();
  std::shared_ptr<platform::ui::View> buildContactView();
  std::shared_ptr<platform::ui::View> introductionView() const { return introductionView_.lock(); }
  std::shared_ptr<platform::ui::View> contactView() const { return contactView_.lock(); }

 private:
  std::shared_ptr<platform::ui::View> buildBlock(double y, const std::string& title, const std::string& text,
                                                 double textHeight);
  int tapCount_ = 0;
  std::weak_ptr<platform::ui::View> introductionView_, contactView_;
};
