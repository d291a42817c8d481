// The marking task pager and its answering screen (storyboard "MarkPage").
//
// The pager holds the task and embeds a navigation controller whose root is
// the answering screen. The screen asks for the user's current page, shows
// its brief and the questions of its first step, uploads the page's answer
// files and submits its answers (save or commit), or hands the page back
// (reject), then asks for the next page, until the server refuses; a
// refused return keeps the page; a failure
// shows the server's "log" (or its own text) and leaves the task, deleting
// the page's local answer files.
//
// Once the user has left, late answers of the calls in flight have no
// effect. Main thread.
#pragma once

#include <any>
#include <cstdint>
#include <memory>
#include <string>

#include "app/core/managers.h"
#include "app/marking/kqw_mark_question_view.h"
#include "app/marking/mark_models.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/web_view.h"

// Registers the storyboard "MarkPage": the pager "MarkDoTaskViewController"
// (embedding the answering screen "MarkDoTaskStepViewController") and the
// sample page screen "MarkDoPageViewController". Idempotent.
void KQWRegisterMarkPageStoryboard();
// Registers the storyboard and makes the pager the marking-task detail
// screen's answering screen (start-up).
void KQWInstallMarkTaskScreens();

class KQWMarkDoTaskViewController : public platform::ui::ViewController,
                                    public MarkManageDelegate,
                                    public platform::ui::NavigationControllerDelegate {
 public:
  static std::shared_ptr<KQWMarkDoTaskViewController> buildViewWith(std::shared_ptr<CMarkTask> task);

  static constexpr int kContainerTag = 1;

  std::shared_ptr<CMarkTask> markTask;
  int32_t stepIndex = 0;
  std::shared_ptr<platform::ui::NavigationController> innerPageViewController;

  void loadView() override;
  // The pages below the bar when the bar lies over the view, else from the top.
  void viewDidLayoutSubviews() override;
  void viewDidLoad() override;
  void prepareForSegue_sender(platform::ui::StoryboardSegue& segue, const std::any& sender) override;
  // The task stays while the pager is on screen.
  void didReceiveMemoryWarning() override;
  // Leaves the task: the page's files deleted, the pager popped.
  void onNavigationBackButtonClick(platform::ui::Control& sender);
  // Off the stack by any way (the standard back item too): the task is
  // dropped and the answering screen clears its page, deleting the page's
  // answer files and ending a recording still running.
  void didMoveToParentViewController(platform::ui::ViewController* parent) override;
  void completeMarkWithState_andData(int32_t state, const std::any& data) override {}
  // Whether the pager is on its navigation controller's stack.
  bool isOnStack() const;

 private:
  void leaveTask();
};

class KQWMarkDoTaskStepViewController : public platform::ui::ViewController,
                                        public MarkManageDelegate,
                                        public platform::ui::ScrollViewDelegate,
                                        public platform::ui::WebViewDelegate,
                                        public MarkPageViewDelegate {
 public:
  ~KQWMarkDoTaskStepViewController() override;

  std::shared_ptr<platform::ui::View> headerView;
  std::shared_ptr<platform::ui::Label> pageCount;
  std::shared_ptr<platform::ui::Button> btnSave, btnCommit, nextStepButton, btnReject;
  std::shared_ptr<platform::ui::ScrollView> scrollView;
  std::shared_ptr<platform::ui::Button> keyboardControl;
  std::shared_ptr<platform::ui::WebView> briefView;
  std::weak_ptr<KQWMarkDoTaskViewController> parentView;
  std::string viewTtitle;
  std::shared_ptr<CMarkPage> markPage;
  int32_t stepIndex = 0;
  int32_t stepCount = 0;

  void loadView() override;
  // The list, the header and the bottom buttons from the laid-out size.
  void viewDidLayoutSubviews() override;
  void viewDidLoad() override;

  void save(platform::ui::Control& sender);
  void commit(platform::ui::Control& sender);
  void reject(platform::ui::Control& sender);
  void clickToNext(platform::ui::Control& sender);

  void enableButtonWithStatus(int32_t status);
  void updateButtonShowWithIndex_andCount(int32_t index, int32_t count);
  // Asks for the current page, with the waiting text unless told otherwise.
  void getPage(bool showWaiting = true);
  void refreshQuestionScrollViewWithStep(int32_t step);
  void resizeScrollViewContentSize();
  // The list's height: the device height less 140 on a screen above 500
  // points, else 340.
  static double listHeight();
  void submitAnswerWithPage(const std::shared_ptr<CMarkPage>& page);
  void clearPageViews();
  // Leaves the task (after a failure).
  void leaveTask();
  // Clears the page and the views; the screen leaves its parent.
  void releaseViews();
  KQWMarkPageView* pageView() const;

  void completeMarkWithState_andData(int32_t state, const std::any& data) override;
  void completeGetTaskRankListWithState_andData(int32_t state, const std::any& data) override {}
  void markPageView_StateChange(int32_t tag, int32_t state) override;
  void markPageView_SomethingNotGood(int32_t tag, const std::string& message) override;
  void markPageViewLayoutRefreshed(KQWMarkPageView& view) override;
  void scrollViewDidScroll(platform::ui::ScrollView& s) override;
  void webViewDidFinishLoad(platform::ui::WebView& w) override;
  bool webView_shouldStartLoadWithRequest_navigationType(platform::ui::WebView& w,
                                                         const platform::network::URLRequest& r,
                                                         platform::ui::WebViewNavigationType type) override;
  void touchesBegan_withEvent(const platform::ui::TouchSet& touches, const platform::ui::Event& event) override;

  // After leaving: answers of calls still in flight are dropped.
  bool hasLeft() const;
  bool left = false;

 private:
  std::shared_ptr<MarkManageDelegate> self();
  void setTitleText();
  // The question list the page view shows (the page view keeps it weakly).
  std::shared_ptr<CMarkQuestionList> shownStep_;
};
