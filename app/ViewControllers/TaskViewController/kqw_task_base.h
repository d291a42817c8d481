// The base of every task screen with its dispatch by category, the base of
// the step pages, and the base of the saved-task detail screens. Main thread.
#pragma once

#include <any>
#include <memory>
#include <string>
#include <vector>

#include "app/core/fq_models.h"
#include "app/screens/base/kqw_view_controller.h"

// Whether a position lies within the task's allowed distance: a task with
// no position or no allowed distance (0 or less) is within reach anywhere;
// otherwise the distance from `here` (x 0, y 0 and radius 0 when null) to
// the task must not pass the allowed distance plus the fix's radius.
bool KQWTaskWithinReach(const FQTaskInfo& info, const FQGPS* here);

// Announces the points a submission earned ("ADD-SCORE" with the reply's
// "score_num") when the reply names 1 or more; the screens showing the
// user's figures add them.
void KQWAnnounceEarnedScore(const std::any& submitReply);

class KQWTaskBaseStepViewController : public KQWViewController {
 public:
  // The task screen of the task info's category (a storyboard scene), or
  // null when the category has none or a step task has no pages.
  static std::shared_ptr<KQWTaskBaseStepViewController> buildView(const std::shared_ptr<FQTaskInfo>& info);

  void viewDidLoad() override;
  // Pushes a help page with helpText.
  void clickHelpView();
  virtual void hideModalView();

  const std::shared_ptr<FQTaskInfo>& taskInfo() const { return taskInfo_; }
  void setTaskInfo(std::shared_ptr<FQTaskInfo> info) { taskInfo_ = std::move(info); }
  const std::shared_ptr<FQScene>& scene() const { return scene_; }
  void setScene(std::shared_ptr<FQScene> scene) { scene_ = std::move(scene); }
  const std::string& helpText() const { return helpText_; }

 private:
  std::shared_ptr<FQTaskInfo> taskInfo_;
  std::shared_ptr<FQScene> scene_;
  std::string helpText_;
};

// The base of the step pages and the page type of every form component.
class KQWStepBaseViewController : public KQWTaskBaseStepViewController {
 public:
  int32_t stepIndex = 0;
  int32_t stepAdd = 1;
  std::vector<std::shared_ptr<FQView>> viewPages;
  std::shared_ptr<FQGPS> gps;
  std::string address;

  // viewPages from the pager's task info (the parent's parent), stepAdd 1.
  void viewDidLoad() override;
  // Answered by the step page.
  virtual void canNextStep() {}
  virtual void disableAllComActive() {}
  // The step pager's task info (the parent's parent's), or null.
  std::shared_ptr<FQTaskInfo> pagerTaskInfo() const;
};

class KQWTaskBaseDetailViewController : public KQWViewController {
 public:
  // The detail screen of the task's category, or null.
  static std::shared_ptr<KQWTaskBaseDetailViewController> buildView_andReadonly(const std::shared_ptr<FQTask>& task,
                                                                                 bool readonly);
  std::shared_ptr<FQTask> task;
  bool readonly = false;
  virtual void setTask(std::shared_ptr<FQTask> t) { task = std::move(t); }
  virtual void setReadonly(bool r) { readonly = r; }
};
