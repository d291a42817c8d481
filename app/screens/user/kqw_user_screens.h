// The user's centre: the own page with its actions table, scores by task and
// by month, a task's score detail, the rank list and the follower levels.
// Main thread.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ViewControllers/TaskViewController/em_async_image_view.h"
#include "app/core/fq_models.h"
#include "app/core/web_service.h"
#include "app/screens/base/kqw_view_controller.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/value.h"
#include "platform/ui/alert.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view_controller.h"

// The address of a user picture on the site.
std::string KQWUserPictureUrl(int32_t fileId);

// ---- The own page (a tab of the main screen)

class KQWSelfViewController : public platform::ui::ViewController, public platform::ui::ActionSheetDelegate {
 public:
  // Ends the "ADD-SCORE" registration made in viewDidLoad.
  ~KQWSelfViewController() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  // Adds the points carried by the notification to both totals. It needs the labels, so it must
  // not run before viewDidLoad.
  void refreshScore(const platform::foundation::Notification& n);
  void socialShare();
  void actionSheet_clickedButtonAtIndex(platform::ui::ActionSheet& sheet, long index) override;
  // Reads the labels and the avatar view, so the view must be loaded. It shares whatever picture
  // the avatar view holds at that moment.
  void shareAction();
  void showScoreHelp();
  // The help popup calls this through a weak reference; it hides the shared popup, whatever
  // content that shows.
  void hideModalView();
  // Put together at each call with the current "siteHost", so a changed host shows the next time
  // the help opens.
  static std::string scoreHelpText();

  // These accessors hand out raw pointers that the screen still owns: null until viewDidLoad, and
  // not to be kept longer than the screen.
  platform::ui::Label* userNameLabel() const { return userNameLabel_.get(); }
  platform::ui::Label* userScoreLabel() const { return userScoreLabel_.get(); }
  platform::ui::Label* quarnWorkScoreLabel() const { return quarnWorkScoreLabel_.get(); }
  EMAsyncImageView* userAvatarImageView() const { return userAvatarImageView_.get(); }

 private:
  // The two score labels are also where the running totals live: refreshScore parses their text
  // and writes the sum back. Their text must therefore stay a bare number; "120分" would still
  // parse as 120, but a prefix would make it 0.
  std::shared_ptr<platform::ui::Label> userNameLabel_, userScoreLabel_, quarnWorkScoreLabel_;
  std::shared_ptr<EMAsyncImageView> userAvatarImageView_;
};

// The actions below the own page: drafts (with their count), scores, rank
// list, followers, phone and social binding.
class KQWSelfActionsTableViewController : public platform::ui::TableViewController, public TaskManageDelegate {
 public:
  KQWSelfActionsTableViewController();
  ~KQWSelfActionsTableViewController() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  // The notification's number is the new count itself, not a difference, unlike the points that
  // KQWSelfViewController::refreshScore adds.
  void refreshNum(const platform::foundation::Notification& n);
  // Counts of 0 or less hide the badge. May be called before the view is loaded and then does
  // nothing.
  void setPendingTaskCount(long count);
  std::optional<double> tableView_heightForHeaderInSection(platform::ui::TableView& t, long s) override;
  void tableView_didSelectRowAtIndexPath(platform::ui::TableView& t, platform::ui::IndexPath ip) override;
  // Answers are ignored here: the badge gets its number from the task manager's draft list and
  // from "refresh-num".
  void completeWithState_andData(int32_t, const std::any&) override {}
  platform::ui::Label* pendingTaskCountLabel() const { return pendingTaskCountLabel_.get(); }

 private:
  // Sits in the first cell and is null until viewDidLoad.
  std::shared_ptr<platform::ui::Label> pendingTaskCountLabel_;
  // Counted through all sections, so an index here is the row plus the rows of the sections above
  // it. A row added to the table needs its scene at the same position.
  std::vector<std::string> targets_;  // scene of each row, in order
};

// The own page with its actions below, as the tab shows them.
class KQWSelfTabViewController : public platform::ui::ViewController {
 public:
  // Creates both child screens and stacks their views, so page() and actions() are empty pointers
  // before it has run.
  void viewDidLoad() override;
  const std::shared_ptr<KQWSelfViewController>& page() const { return page_; }
  const std::shared_ptr<KQWSelfActionsTableViewController>& actions() const { return actions_; }

 private:
  // Held here as well as in the list of child controllers, so that the accessors can return them
  // with their own types.
  std::shared_ptr<KQWSelfViewController> page_;
  std::shared_ptr<KQWSelfActionsTableViewController> actions_;
};

// ---- Scores

class KQWScoreViewController : public KQWViewController,
                               public TaskManageDelegate,
                               public platform::ui::TableViewDataSource,
                               public platform::ui::TableViewDelegate {
 public:
  void viewDidLoad() override;
  void viewWillDisappear(bool animated) override;
  void changeShowType();
  void foldMonth(long section);
  void completeWithState_andData(int32_t state, const std::any& data) override;
  void prepareForSegue_sender(platform::ui::StoryboardSegue& segue, const std::any& sender) override;

  long numberOfSectionsInTableView(platform::ui::TableView& t) override;
  long tableView_numberOfRowsInSection(platform::ui::TableView& t, long section) override;
  platform::ui::TableViewCellPtr tableView_cellForRowAtIndexPath(platform::ui::TableView& t,
                                                                 platform::ui::IndexPath ip) override;
  std::optional<double> tableView_heightForHeaderInSection(platform::ui::TableView& t, long s) override;
  std::optional<double> tableView_heightForRowAtIndexPath(platform::ui::TableView& t, platform::ui::IndexPath ip) override;
  std::shared_ptr<platform::ui::View> tableView_viewForHeaderInSection(platform::ui::TableView& t, long s) override;
  void tableView_didSelectRowAtIndexPath(platform::ui::TableView& t, platform::ui::IndexPath ip) override;

  // "2014-05" reads "2014年05月".
  static std::string monthTitle(const std::string& month);

  int showType() const { return showType_; }
  // This and the next accessor return references into the screen, so a caller that needs the
  // values after a later answer must copy them.
  const std::vector<std::string>& taskKeyArray() const { return taskKeyArray_; }
  const platform::foundation::Value& monthKeyArray() const { return monthKeyArray_; }
  // The stored records of a month (empty when closed).
  const platform::foundation::Value& recordsOf(const std::string& month) const;
  // The views stay owned by the screen, and these raw pointers are null as long as the screen has
  // not made them.
  platform::ui::TableView* myTableView() const { return myTableView_.get(); }
  platform::ui::Label* lbTotalScore() const { return lbTotalScore_.get(); }
  platform::ui::Button* btnChange() const { return btnChange_.get(); }
  platform::ui::ImageView* imgHeadView() const { return imgHeadView_.get(); }

 private:
  std::shared_ptr<TaskManageDelegate> asDelegate();
  // A call whose answer files under what it was asked for.
  struct Asked {
    // completeWithState_andData receives a state and data but no word of which call they belong
    // to, so the kind of call travels in this struct.
    int call = 0;  // 1 by task, 2 month list, 3 records of `month`
    // Has a meaning for call 3 alone. Kept with the call because the selected month may have
    // changed by the time the answer arrives.
    std::string month;
  };
  // Taken by value, so the request does not depend on a variable of the caller that is gone when
  // the answer comes.
  void ask(Asked asked);
  void answer(const Asked& asked, int32_t state, const std::any& data);
  const platform::foundation::Value& monthAt(long section) const;

  int showType_ = 0;
  int netstate_ = 1;
  // The order of the groups has to be kept apart from the map below, which sorts its keys by
  // bytes.
  std::vector<std::string> taskKeyArray_;
  std::map<std::string, platform::foundation::Value> taskTypeDic_;
  // Starts as an empty array and not as a default Value, so that it is a list without entries
  // before the first answer.
  platform::foundation::Value monthKeyArray_ = platform::foundation::Value::array();
  std::map<std::string, platform::foundation::Value> dayTypeDic_;
  long selectMonthRow_ = 0;
  platform::ui::IndexPath selectTaskIndexPath_;
  std::shared_ptr<platform::ui::TableView> myTableView_;
  std::shared_ptr<platform::ui::Label> lbTotalScore_;
  std::shared_ptr<platform::ui::ImageView> imgHeadView_;
  std::shared_ptr<platform::ui::View> deltaView_;
  std::shared_ptr<platform::ui::Button> btnChange_;
};

class KQWScoreDetailController : public KQWViewController,
                                 public TaskManageDelegate,
                                 public platform::ui::TableViewDataSource,
                                 public platform::ui::TableViewDelegate {
 public:
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  void completeWithState_andData(int32_t state, const std::any& data) override;
  void toTaskInfo();
  void prepareForSegue_sender(platform::ui::StoryboardSegue& segue, const std::any& sender) override;
  long tableView_numberOfRowsInSection(platform::ui::TableView& t, long section) override;
  platform::ui::TableViewCellPtr tableView_cellForRowAtIndexPath(platform::ui::TableView& t,
                                                                 platform::ui::IndexPath ip) override;

  // A reference to the stored value; a later setSceneDic changes what it shows.
  const platform::foundation::Value& sceneDic() const { return sceneDic_; }
  // Taken by value and moved in: a caller passing a temporary hands it over without a further
  // copy.
  void setSceneDic(platform::foundation::Value dic) { sceneDic_ = std::move(dic); }
  const std::shared_ptr<FQScene>& myScene() const { return myScene_; }
  platform::ui::Button* btnTaskInfo() const { return btnTaskInfo_.get(); }
  platform::ui::TableView* myTableView() const { return myTableView_.get(); }

 private:
  std::shared_ptr<TaskManageDelegate> asDelegate();
  platform::foundation::Value sceneDic_;
  // An empty array from the start, so the row count has a list to work on while no answer has
  // come.
  platform::foundation::Value dataArray_ = platform::foundation::Value::array();
  int netState_ = 1;
  std::shared_ptr<FQScene> myScene_;
  std::shared_ptr<platform::ui::TableView> myTableView_;
  std::shared_ptr<platform::ui::Button> btnTaskInfo_;
};

// ---- Rank list

class KQWRankCell : public platform::ui::TableViewCell {
 public:
  KQWRankCell();
  // An ordinary method despite its name, not a constructor: it takes a finished cell, so a reused
  // cell can be filled again for another rank.
  void initWithRank(const FQRank& rank);
  // The table calls this before it hands a used cell to another row; it is the place to drop what
  // belongs to the previous row, such as a picture still loading.
  void prepareForReuse() override;
  std::shared_ptr<platform::ui::Label> rankId, userName, taskCount;
  std::shared_ptr<EMAsyncImageView> userImage;
};

class KQWInnerRankViewController : public KQWViewController,
                                   public TaskManageDelegate,
                                   public platform::ui::TableViewDataSource,
                                   public platform::ui::TableViewDelegate {
 public:
  void viewDidLoad() override;
  void viewWillDisappear(bool animated) override;
  void completeWithState_andData(int32_t state, const std::any& data) override;
  long tableView_numberOfRowsInSection(platform::ui::TableView& t, long section) override;
  platform::ui::TableViewCellPtr tableView_cellForRowAtIndexPath(platform::ui::TableView& t,
                                                                 platform::ui::IndexPath ip) override;
  std::shared_ptr<platform::ui::View> tableView_viewForFooterInSection(platform::ui::TableView&, long) override;

  platform::ui::Label* selfRank() const { return selfRank_.get(); }
  platform::ui::Label* selfSubmitCount() const { return selfSubmitCount_.get(); }
  EMAsyncImageView* selfImage() const { return selfImage_.get(); }
  platform::ui::TableView* rankTable() const { return rankTable_.get(); }
  // The vector is returned by reference but its entries are shared, so a copied entry stays valid
  // after the list is replaced.
  const std::vector<std::shared_ptr<FQRank>>& rankData() const { return rankData_; }

 private:
  std::vector<std::shared_ptr<FQRank>> rankData_;
  std::shared_ptr<platform::ui::TableView> rankTable_;
  std::shared_ptr<platform::ui::Label> selfRank_, selfName_, selfSubmitCount_;
  std::shared_ptr<EMAsyncImageView> selfImage_;
  std::shared_ptr<platform::ui::View> rankView_, selfRankView_;
};

// ---- Follower levels

class KQWFollowCell : public platform::ui::TableViewCell {
 public:
  KQWFollowCell();
  // Takes an FQUser in spite of its name; the cell of the rank list has a method of the same name
  // that takes an FQRank.
  void initWithRank(const FQUser& user);
  void prepareForReuse() override;
  std::shared_ptr<platform::ui::Label> lbUserName, lbGiftScore, lbFollowNum;
  std::shared_ptr<EMAsyncImageView> userImage;
};

class KQWRelationViewController : public KQWViewController,
                                  public TaskManageDelegate,
                                  public platform::ui::TableViewDataSource,
                                  public platform::ui::TableViewDelegate {
 public:
  void viewDidLoad() override;
  void completeWithState_andData(int32_t state, const std::any& data) override;
  void refreshUI();
  // The requirement text with its digit runs and level names in red.
  platform::ui::AttributedText getAttributeString() const;
  // Static, so the text can be made from any relation without a screen; getAttributeString is the
  // variant called on a screen.
  static platform::ui::AttributedText attributeString(const FQRelation& relation);
  void toMoreRelation();
  long tableView_numberOfRowsInSection(platform::ui::TableView& t, long section) override;
  platform::ui::TableViewCellPtr tableView_cellForRowAtIndexPath(platform::ui::TableView& t,
                                                                 platform::ui::IndexPath ip) override;
  std::shared_ptr<platform::ui::View> tableView_viewForFooterInSection(platform::ui::TableView&, long) override;

  platform::ui::Label* lbTitle() const { return lbTitle_.get(); }
  platform::ui::Label* lbText() const { return lbText_.get(); }
  platform::ui::Label* lbFollowNum() const { return lbFollowNum_.get(); }
  platform::ui::Button* btnMoreRelation() const { return btnMoreRelation_.get(); }
  platform::ui::TableView* myTableView() const { return myTableView_.get(); }

 private:
  // Both pointers are null at first, so code that reads them has to allow for data that has not
  // arrived.
  std::shared_ptr<FQRelation> relation_;
  std::shared_ptr<FQTaskInfo> taskInfo_;
  // Two flags, because the relation and the task are separate objects and the presence of one says
  // nothing about the other.
  bool isRelationLoaded_ = false, isTaskInfoLoaded_ = false;
  std::shared_ptr<platform::ui::Label> lbTitle_, lbText_, lbFollowNum_;
  std::shared_ptr<platform::ui::TableView> myTableView_;
  std::shared_ptr<platform::ui::Button> btnMoreRelation_;
};

// Opens the task's step screen from `from`, or shows that the version cannot
// run it.
void KQWOpenTaskScreen(platform::ui::ViewController& from, const std::shared_ptr<FQTaskInfo>& info,
                       const std::shared_ptr<FQScene>& scene);
