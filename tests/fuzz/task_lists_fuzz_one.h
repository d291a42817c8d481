// One text from outside through the task lists: as a scene's and a task's
// extra text (rows, keywords, a task made from a place of a template), the
// photo task's Base64 help, the app-test screen's extra and every picture
// kind of answer detail in both detail screens. Shared by the libFuzzer
// target and the seeded test.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "app/ViewControllers/TaskViewController/kqw_task_center.h"
#include "app/ViewControllers/TaskViewController/kqw_task_list.h"
#include "app/ViewControllers/TaskViewController/kqw_task_photo.h"
#include "app/ViewControllers/TaskViewController/kqw_task_records.h"
#include "app/ViewControllers/TaskViewController/kqw_task_vote.h"
#include "platform/security/crypto.h"
#include "platform/ui/alert.h"

inline void TaskListsFuzzOne(std::string_view bytes) {
  namespace ui = platform::ui;
  using platform::foundation::Value;
  const std::string text(bytes);
  static auto* nearbyScreen = [] {  // never destroyed, as the fuzzer's process
    auto* s = new std::shared_ptr<KQWInterfaceTaskInfoViewController>(std::make_shared<KQWInterfaceTaskInfoViewController>());
    (*s)->taskListTableView = std::make_shared<ui::TableView>(ui::Rect(0, 0, 320, 480));
    return s;
  }();
  KQWInterfaceTaskInfoViewController& nearby = **nearbyScreen;
  // A scene and its row.
  Value scene = Value::dict({{"id", 1}, {"type", 2}, {"title", "场景"}, {"extra", text}});
  auto s = FQScene::buildWithDic(scene);
  KQWSceneListTableViewCell row;
  row.renderTask(s);
  (void)KQWInterfaceTaskInfoViewController::keywordsOf(text);
  // A task made from a place of a template with this extra text.
  auto temple = FQTaskInfo::buildWithDic(
      Value::dict({{"id", 2}, {"category", "IOS_STEP"}, {"title", "模板"}, {"extra", text}}));
  temple->extraDesc = text;
  nearby.templeTaskInfo = temple;
  nearby.keywordArray = {"咖啡"};
  nearby.keywordIndex = 0;
  nearby.pageNum = 1;
  nearby.taskArray.clear();
  auto result = std::make_shared<KMKPoiResult>();
  auto place = std::make_shared<KMKPoiInfo>();
  place->name = text.substr(0, 12);
  place->address = "%NAME%";
  result->poiInfoList.push_back(place);
  KMKPoiSearch search;
  nearby.onGetPoiResult_result_errorCode(search, result, 0);
  KQWTaskListTableViewCell taskRow;
  for (const auto& t : nearby.taskArray) taskRow.renderTask_andGPS(t, nullptr);
  taskRow.renderTask_andGPS(temple, FQGPS::buildQuickWithX_andY_andAccuray(-1, -1, 0));
  // The photo task's help (Base64 of a JSON object) and the app-test screen.
  auto pager = std::make_shared<KQWTaskPhotoStepPageViewController>();
  auto info = std::make_shared<FQTaskInfo>();
  info->extraDesc = platform::security::base64Encode(
      platform::security::ByteView(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  pager->setTaskInfo(info);
  pager->onTaskHelpBarButtonClick();
  info->extraDesc = text;
  pager->onTaskHelpBarButtonClick();
  for (const auto& a : ui::AlertView::visibleAlerts()) a->dismissWithClickedButtonIndex_animated(0, false);
  auto appTest = std::make_shared<KQWAppTestViewController>();
  appTest->setTaskInfo(info);
  appTest->loadViewIfNeeded();
  appTest->clickStart();
  for (const auto& a : ui::AlertView::visibleAlerts()) a->dismissWithClickedButtonIndex_animated(0, false);
  // Answer details of every picture kind.
  auto task = std::make_shared<FQTask>();
  task->taskInfo = std::make_shared<FQTaskInfo>();
  for (int32_t kind : {0, 3, 7, 8, 11}) task->userinputList.push_back(FQUserInput::buildUserInputWithType_andDetail(kind, text));
  for (bool step : {false, true}) {
    auto detail = std::make_shared<KQWTaskRecordDetailViewController>(step);
    detail->setReadonly(true);
    detail->setTask(task);
    detail->loadViewIfNeeded();
    for (long i = 0; i < detail->collectionView_numberOfItemsInSection(*detail->photoCollectionView, 0); ++i)
      detail->collectionView_cellForItemAtIndexPath(*detail->photoCollectionView, {0, i});
  }
}
