// The vote task (choices with a daily quota, search, a detail per choice
// with swipes to its neighbours) and the app-test task's introduction.
// Main thread.
#pragma once

#include <any>
#include <memory>
#include <string>
#include <vector>

#include "app/ViewControllers/TaskViewController/em_async_image_view.h"
#include "app/ViewControllers/TaskViewController/kqw_task_base.h"
#include "app/core/web_service.h"
#include "platform/ui/gesture.h"
#include "platform/ui/label.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_input.h"

class KQWTaskVoteViewController;

class KQWVoteTableViewCell : public platform::ui::TableViewCell {
 public:
  KQWVoteTableViewCell();
  void initWithVoteChoice(const std::shared_ptr<FQVoteChoice>& choice);
  void adjustPlace(bool right);
  void vote();
  std::shared_ptr<EMAsyncImageView> imgPortrait;
  std::shared_ptr<platform::ui::Label> lbName, lbPingying, lbIntroductiion, lbNum;
  std::shared_ptr<platform::ui::Button> btnVote;
  std::weak_ptr<KQWTaskVoteViewController> parCtr;
  std::shared_ptr<FQVoteChoice> choice;
};

class KQWTaskVoteViewController : public KQWTaskBaseStepViewController,
                                  public platform::ui::TableViewDataSource,
                                  public platform::ui::TableViewDelegate,
                                  public platform::ui::TextFieldDelegate,
                                  public TaskManageDelegate {
 public:
  void viewDidLoad() override;
  void viewDidLayoutSubviews() override;
  void viewWillAppear(bool animated) override;
  void completeWithState_andData(int32_t state, const std::any& data) override;
  void search();
  void vote(KQWVoteTableViewCell& row);
  // Votes for the choice (one vote under way at a time).
  void voteFor(const std::shared_ptr<FQVoteChoice>& choice, std::shared_ptr<TaskManageDelegate> answer);
  std::shared_ptr<FQVoteChoice> getBeforeVote(const std::shared_ptr<FQVoteChoice>& choice) const;
  std::shared_ptr<FQVoteChoice> getNextVote(const std::shared_ptr<FQVoteChoice>& choice) const;
  void refreshView();
  void moveViewUp();
  void voteTaken();  // a vote was taken: one less left
  void voteAnswered() { voting_ = false; }

  long tableView_numberOfRowsInSection(platform::ui::TableView& t, long section) override;
  platform::ui::TableViewCellPtr tableView_cellForRowAtIndexPath(platform::ui::TableView& t,
                                                                 platform::ui::IndexPath ip) override;
  std::optional<double> tableView_heightForRowAtIndexPath(platform::ui::TableView& t,
                                                          platform::ui::IndexPath ip) override;
  void tableView_didSelectRowAtIndexPath(platform::ui::TableView& t, platform::ui::IndexPath ip) override;
  bool textFieldShouldReturn(platform::ui::TextField& field) override;

  std::vector<std::shared_ptr<FQVoteChoice>> rawVoteChoiceArray, voteChoiceArray;
  int32_t count = 0;
  bool canVote = true;
  std::string origHintText, hintText, urlHeadView;
  std::shared_ptr<platform::ui::TableView> myTableView;
  std::shared_ptr<platform::ui::View> searchView, hintView;
  std::shared_ptr<platform::ui::TextField> tfdSearch;
  std::shared_ptr<EMAsyncImageView> imgHeadView;
  std::shared_ptr<platform::ui::Label> lbHint;
  bool isVoting() const { return voting_; }

 private:
  void showHint();
  bool voting_ = false;
  std::shared_ptr<platform::ui::View> content_;  // the screen below the navigation bar
};

class KQWVoteDetailController : public KQWViewController, public TaskManageDelegate {
 public:
  void viewDidLoad() override;
  void viewDidLayoutSubviews() override;
  void refreshUI();
  void handleSwipeFrom(unsigned direction);
  void vote();
  void completeWithState_andData(int32_t state, const std::any& data) override;

  std::shared_ptr<FQVoteChoice> voteChoice;
  std::shared_ptr<FQTaskInfo> taskInfo;
  std::weak_ptr<KQWTaskVoteViewController> parCtr;
  std::shared_ptr<EMAsyncImageView> imgBGView;
  std::shared_ptr<platform::ui::View> headView;
  std::shared_ptr<platform::ui::Label> lbName, lbPingyin, lbVoteNum;
  std::shared_ptr<platform::ui::TextView> tvIntro;

 private:
  std::shared_ptr<platform::ui::View> content_;  // the screen below the navigation bar
};

class KQWAppTestViewController : public KQWTaskBaseStepViewController {
 public:
  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void clickStart();

  std::shared_ptr<platform::ui::ScrollView> myScrollView;
  std::shared_ptr<platform::ui::View> myContentView;
  std::shared_ptr<EMAsyncImageView> imgIcon, imgPic;
  std::shared_ptr<platform::ui::Label> lbTitle, lbDesc, lbScore, lbParticipate;
  std::shared_ptr<platform::ui::TextView> tfdRule, tfdIntro;
};

// Registers "TaskVote_iPhone"/"TaskVoteViewController" and the initial scene
// of "TaskAppTest_iPhone".
void KQWRegisterVoteAndAppTestScenes();
