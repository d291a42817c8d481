// Scene and task extra texts, the photo task's Base64 help and answer details
// mutated from seeds, time-bounded under the sanitizers: rows, made tasks,
// the app-test screen and the detail grid take any text without a crash.
#include <gtest/gtest.h>

#include <random>

#include "app/ViewControllers/TaskViewController/kqw_task_center.h"
#include "app/ViewControllers/TaskViewController/kqw_task_list.h"
#include "app/ViewControllers/TaskViewController/kqw_task_photo.h"
#include "app/ViewControllers/TaskViewController/kqw_task_records.h"
#include "app/ViewControllers/TaskViewController/kqw_task_vote.h"
#include "lists_test_support.h"
#include "platform/foundation/console.h"
#include "platform/security/crypto.h"
#include "tests/support/seeded_mutation.h"

namespace {

using namespace liststest;
namespace pf = platform::foundation;
using pf::Value;

const char* const kSeeds[] = {
    R"({"data_source":{"poi_type":["咖啡","书店"]},"help":{"status":1,"content":"帮助"},"icon_tag":{"action":0,"new_time":3}})",
    R"({"app_version":1,"layout":{"pages":[{"attributes":[{"type":"title","value":"%NAME%"}],"views":[{"type":"input","category":"Remark","hint":"%ADDRESS%"}]}]},"task_list_view_type":"GEO","location":{"x":116.4,"y":39.9}})",
    R"({"rule":"r","intro":"i","icon_url":"http://127.0.0.1:9/i.png","pic":"","step":{"app_version":1,"layout":{"pages":[{"views":[]}]}}})",
    R"([{"photo":"https://127.0.0.1:9/a.png","gps":{"x":1,"y":2}},{"photo":"/tmp/x.mov"},{"photo":""}])",
    R"({"desc":"拍下门店"})",
};

void fuzzOne(const std::string& text, KQWInterfaceTaskInfoViewController& nearby) {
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
  KMKPoiResult result;
  auto place = std::make_shared<KMKPoiInfo>();
  place->name = text.substr(0, 12);
  place->address = "%NAME%";
  result.poiInfoList.push_back(place);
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

TEST(TaskListsFuzz, MutatedExtraTextsAndDetails) {
  platform::foundation::ConsoleCapture quiet;
  auto nearby = std::make_shared<KQWInterfaceTaskInfoViewController>();
  nearby->taskListTableView = std::make_shared<ui::TableView>(ui::Rect(0, 0, 320, 480));
  for (const char* s : kSeeds) fuzzOne(s, *nearby);
  std::mt19937 rng(20261227);
  constexpr fqtest::Mutation kEdits(fqtest::Mutation::kReplace | fqtest::Mutation::kInsert | fqtest::Mutation::kErase |
                                        fqtest::Mutation::kRepeat | fqtest::Mutation::kCut | fqtest::Mutation::kText,
                                    4, 12, "{}[]\":,0123456789-.eEtrufalsn\\u %|", 24, "%NAME%");
  size_t runs = 0;
  fqtest::ForAWhile(2500, 4, [&] {
    fuzzOne(fqtest::Mutate(std::string(kSeeds[rng() % std::size(kSeeds)]), rng, kEdits), *nearby);
    ++runs;
  });
  EXPECT_GT(runs, 8u);
  uit::pump();
}

}  // namespace
