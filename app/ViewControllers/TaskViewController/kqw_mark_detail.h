// The detail screen of one marking task: name, reward, page counts, the
// guide ("答题指南") and the rank list ("风云榜") behind two tab buttons, and
// the way into the marking screens. Main thread.
#pragma once

#include <any>
#include <memory>
#include <vector>

#include "app/core/managers.h"
#include "app/core/util/kqw_button.h"
#include "app/marking/mark_models.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"
#include "platform/ui/value_controls.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/web_view.h"

class KQWTaskDetailViewController : public platform::ui::ViewController,
                                    public MarkManageDelegate,
                                    public platform::ui::TableViewDataSource,
                                    public platform::ui::TableViewDelegate,
                                    public platform::ui::WebViewDelegate {
 public:
  void setTaskInfo(std::shared_ptr<CMarkTask> task) { taskInfo = std::move(task); }
  void viewDidLoad() override;
  void viewDidLayoutSubviews() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  // Detail (0), enter (6) and failures of the three calls (1).
  void completeMarkWithState_andData(int32_t state, const std::any& data) override;
  void completeGetTaskRankListWithState_andData(int32_t state, const std::any& data) override;
  void navBtnPressed(platform::ui::Button& sender);
  void doPage();
  void enterDoTaskView();
  void setTabSelectedOrNotWithStatus_andButton(bool selected, platform::ui::Button& button);

  long tableView_numberOfRowsInSection(platform::ui::TableView& t, long section) override;
  platform::ui::TableViewCellPtr tableView_cellForRowAtIndexPath(platform::ui::TableView& t,
                                                                 platform::ui::IndexPath ip) override;
  std::optional<double> tableView_heightForRowAtIndexPath(platform::ui::TableView& t,
                                                          platform::ui::IndexPath ip) override;
  bool webView_shouldStartLoadWithRequest_navigationType(platform::ui::WebView& w,
                                                         const platform::network::URLRequest& r,
                                                         platform::ui::WebViewNavigationType type) override;

  std::shared_ptr<CMarkTask> taskInfo;
  std::vector<std::shared_ptr<CMarkTaskRank>> taskRankList;
  std::shared_ptr<platform::ui::TableView> taskRankListTableView;
  std::shared_ptr<KQWButton> btnTaskDetail, btnTaskRankList;
  std::shared_ptr<platform::ui::View> activeBar;
  std::shared_ptr<platform::ui::ActivityIndicatorView> activity;
  std::shared_ptr<platform::ui::Label> labelMarkName, labelTaskTips, labelPageCount;
  std::shared_ptr<platform::ui::WebView> webViewTaskDescription;
  std::shared_ptr<platform::ui::Button> doBtn;

 private:
  std::shared_ptr<MarkManageDelegate> self();
  void stopActivity();
  // Places the guide and the start button from the view's laid-out size.
  void placeBottomViews();
  std::shared_ptr<platform::ui::View> content_;  // the screen below the navigation bar
};

// The marking screen of a task, or null when this version has none for it.
using KQWMarkTaskScreenBuilder =
    std::function<std::shared_ptr<platform::ui::ViewController>(const std::shared_ptr<CMarkTask>&)>;
// Installed by the marking screens when they start (empty until then).
void KQWSetMarkTaskScreenBuilder(KQWMarkTaskScreenBuilder builder);

// Registers storyboard "Main" scene "markTaskDetailController".
void KQWRegisterMarkDetailScene();
