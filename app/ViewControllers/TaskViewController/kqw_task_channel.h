// The channel task: today's figures, follower levels and the bar towards the
// next one, yesterday's award once a day, the share link as a QR code or in
// the share menu, the rules and the follower screen. Main thread.
#pragma once

#include <memory>

#include "app/ViewControllers/TaskViewController/kqw_task_base.h"
#include "app/core/web_service.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/scroll_view.h"

class KQWTaskChannelViewController : public KQWTaskBaseStepViewController, public TaskManageDelegate {
 public:
  KQWTaskChannelViewController();
  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void prepareForSegue_sender(platform::ui::StoryboardSegue& segue, const std::any& sender) override;
  void completeWithState_andData(int32_t state, const std::any& data) override;
  void refreshWithChannel(const std::shared_ptr<FQChannel>& channel);
  void refreshUI();
  void showAwardView();
  void clickChannelHelpView();
  void showQRView();
  void toShare();
  void toMyFollow();
  void alertNoLink();

  std::shared_ptr<FQChannel> myChannel;
  std::shared_ptr<KQWTaskChannelViewController> subControler;
  platform::ui::Rect scrollViewFrame;
  std::shared_ptr<platform::ui::ImageView> imgSl, imgTargetBar;
  std::shared_ptr<platform::ui::Label> lbTaskName, lbMyFollow, lbExpectedAward, lbCurrentFellowNum, lbCurrentAward,
      lbNextFellowNum, lbNextAward, lbNext2FellowNum, lbNext2Award;
  std::shared_ptr<platform::ui::ScrollView> scrollView;
  std::shared_ptr<platform::ui::Button> btnEWM, btnShare;

 private:
  void askDetail();
};

// Registers the storyboard "TaskChannel_iPhone" (scene "TaskChannelViewController").
void KQWRegisterTaskChannelStoryboard();

// Every storyboard and nib of the task screens; the application calls it at
// start-up (screens of other task kinds register theirs beside it).
void KQWRegisterTaskStoryboards();
