// The step task: its pager (status check, deadline, inner navigation of the
// pages, progress dots) and the step page that builds one page of the task's
// layout, checks distance and time, saves a draft, submits and shares.
// Main thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/ViewControllers/TaskViewController/kqw_base_com.h"
#include "app/ViewControllers/TaskViewController/kqw_map_manager.h"
#include "app/ViewControllers/TaskViewController/kqw_task_base.h"
#include "app/core/web_service.h"
#include "map/sdk/src/KMKGeoCodeSearch.h"
#include "platform/ui/alert.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/value_controls.h"

class KQWStepProgressView : public platform::ui::View {
 public:
  using View::View;
  void initDrawWithCount(int64_t n);
  void setStepProcessValue(int64_t v);
  int64_t totalStep = 0;
  int64_t stepProcessValue = 0;
  std::vector<std::shared_ptr<platform::ui::ImageView>> pointImageViews;
  std::vector<std::shared_ptr<platform::ui::ProgressView>> progressViews;
};

class KQWTaskStepPageViewController : public KQWTaskBaseStepViewController,
                                      public platform::ui::NavigationControllerDelegate,
                                      public TaskManageDelegate {
 public:
  KQWTaskStepPageViewController();
  void viewDidLoad() override;
  void prepareForSegue_sender(platform::ui::StoryboardSegue& segue, const std::any& sender) override;
  // The pages lie below a translucent navigation bar, as the storyboard's
  // container does.
  void viewDidLayoutSubviews() override;
  void navigationController_willShowViewController_animated(platform::ui::NavigationController& nav,
                                                            platform::ui::ViewController& vc, bool animated) override;
  void onNavigationBackButtonClick();
  void backToParent() override { onNavigationBackButtonClick(); }
  // Off the application's stack by any way (the standard back item, a save,
  // a submission, the deadline, a refused status): the tracker stops and a
  // recording still running on a page ends, its clip deleted.
  void didMoveToParentViewController(platform::ui::ViewController* parent) override;
  // A new point at the task's position, titled with its name.
  std::shared_ptr<KMKPointAnnotation> annotation() const;
  void completeWithState_andData(int32_t state, const std::any& data) override;

  std::shared_ptr<platform::ui::NavigationController> innerPageViewController;
  std::shared_ptr<KQWStepProgressView> stepProgressView;
  std::shared_ptr<platform::ui::Label> stepNumberLabel;

 private:
  void leave();  // pops the pager, not animated
};

class KQWStepContinousViewController : public KQWStepBaseViewController,
                                       public TaskManageDelegate,
                                       public KQWMapGPSDelegate,
                                       public KMKGeoCodeSearchDelegate,
                                       public platform::ui::ScrollViewDelegate,
                                       public platform::ui::AlertViewDelegate {
 public:
  KQWStepContinousViewController();
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  void initWithCustom();
  std::shared_ptr<KQWBaseCom> getComView(const std::shared_ptr<FQComponent>& com);
  std::shared_ptr<platform::ui::Button> customBottomButton(int32_t bottomType);
  void canNextStep() override;
  void disableAllComActive() override;
  // A touch on the page ends editing.
  void touchesBegan_withEvent(const platform::ui::TouchSet& touches, const platform::ui::Event& event) override;
  void resizeComViews();
  void clickToNext();
  void prepareForSegue_sender(platform::ui::StoryboardSegue& segue, const std::any& sender) override;
  std::shared_ptr<FQTask> makeTask();
  void completeLocalGPS(const std::shared_ptr<FQGPS>& gps) override;
  void onGetReverseGeoCodeResult_result_errorCode(KMKGeoCodeSearch& searcher,
                                                 const std::shared_ptr<KMKReverseGeoCodeResult>& result,
                                                 int errorCode) override;
  // Passes when the task has no position or limit, or the fix is near enough.
  bool checkDistance();

  void save();
  void commit();
  void completeWithState_andData(int32_t state, const std::any& data) override;
  void showQRCode();
  void shareQRCode();
  void showQRCodeModal(const std::string& link);
  void showShareQRCodeModal(const std::string& link);
  void alertNoLink();
  void hideModalView() override;
  bool isSubmitting() const { return submitting_; }

  std::shared_ptr<platform::ui::Button> nextStepButton, btnSave, btnCommit, btnShowQRCode, btnShareQRCode,
      btnHiddenNextStep;
  std::shared_ptr<platform::ui::ScrollView> scrollView;
  std::shared_ptr<FQView> customView;
  std::vector<std::shared_ptr<KQWBaseCom>> comArray;
  std::string viewTtitle;
  uint32_t gpsLevel = 0;
  bool needGSP = false, needAddress = false, hasMapLocating = false, showGPSLoading = false, showQRCodeAction = false;

 private:
  std::shared_ptr<platform::ui::Button> tapCatcher_;
  std::shared_ptr<TaskManageDelegate> asDelegate();
  void leaveTask();
  void oops();
  bool submitting_ = false;
  char keyboardObserver_ = 0;  // the keyboard observations' identity
};

// Registers the storyboard "TaskStep_iPhone" (scene "TaskStepViewController"
// with its embedded pages and the segue "tonextpage") and the components.
void KQWRegisterTaskStepStoryboard();
