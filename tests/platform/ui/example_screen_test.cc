// A small task-centre-like screen built from the view system, drawn to a
// PNG a person can open (under FQ_ARTIFACTS_DIR when set).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/foundation/sandbox.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/screenshot.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/table_view.h"
#include "platform/ui/tab_bar_controller.h"
#include "tests/platform/ui/ui_fixture.h"

namespace ui = platform::ui;
namespace drv = platform::ui::testing;
using ui::Rect;

namespace {
// The two table roles are inherited privately, so the conversion from `this` to them works only
// inside the class, as in viewDidLoad.
class TaskCentre : public ui::ViewController, ui::TableViewDataSource, ui::TableViewDelegate {
 public:
  std::shared_ptr<ui::TableView> table;
  std::vector<std::string> tasks{"拍摄门店照片", "调查问卷：早餐习惯", "商品价格核对", "街景采集", "加载更多"};
  void viewDidLoad() override {
    setTitle("任务中心");
    view()->setBackgroundColor(ui::Color::rgb255(249, 249, 249));
    auto banner = std::make_shared<ui::View>(Rect(0, 64, 320, 80));
    banner->setBackgroundColor(ui::Color::rgb255(255, 127, 0));
    auto text = std::make_shared<ui::Label>(Rect(15, 20, 290, 40));
    text->setText("恭喜您分得10礼券!");
    text->setFont(ui::Font::systemFontOfSize(20));
    text->setTextColor(ui::Color::whiteColor());
    banner->addSubview(text);
    view()->addSubview(banner);
    // The table starts where the banner ends (64 + 80 = 144) and stops at 431, which leaves the
    // last 49 of the window's 480 points free at the bottom.
    table = std::make_shared<ui::TableView>(Rect(0, 144, 320, 287));
    // The table is given the plain address of this controller, which keeps nothing alive: the
    // controller has to outlive any table that still asks for rows.
    table->dataSource = this;
    table->tableDelegate = this;
    // Five rows of 56 take 280 of the table's 287 points, so the whole list fits without
    // scrolling.
    table->rowHeight = 56;
    view()->addSubview(table);
  }
  long tableView_numberOfRowsInSection(ui::TableView&, long) override { return long(tasks.size()); }
  ui::TableViewCellPtr tableView_cellForRowAtIndexPath(ui::TableView& t, ui::IndexPath ip) override {
    // A reused cell may still carry another row's texts, so both labels and the border are set on
    // each call, whether the cell is new or not.
    auto cell = t.dequeueReusableCellWithIdentifier("Task");
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::subtitle, "Task");
    cell->textLabel()->setText(tasks[size_t(ip.row)]);
    // The reward follows from the row: 5 for row 0, 25 for row 4.
    cell->detailTextLabel()->setText("奖励 " + std::to_string(5 * (ip.row + 1)) + " 积分");
    cell->layer().borderWidth = 0.5;
    cell->layer().borderColor = ui::Color::white(0.85);
    return cell;
  }
};
}  // namespace

TEST_F(UiTest, ExampleScreenIsWrittenAsPng) {
  std::string dir = std::getenv("FQ_ARTIFACTS_DIR") ? std::getenv("FQ_ARTIFACTS_DIR")
                                                    : platform::foundation::Sandbox::tmpPath();
  // Turned on before the root controller is set, because the checks at the end expect that change
  // to have been written.
  ASSERT_TRUE(ui::enableScreenshots(dir + "/screens"));
  auto centre = std::make_shared<TaskCentre>();
  auto nav = std::make_shared<ui::NavigationController>(centre);
  auto tab = std::make_shared<ui::TabBarController>();
  nav->tabBarItem()->title = "任务";
  auto me = std::make_shared<ui::ViewController>();
  me->tabBarItem()->title = "我的";
  me->tabBarItem()->badgeValue = "3";
  tab->setViewControllers_animated({nav, me});
  window->setRootViewController(tab);
  drv::pump();

  std::string path = dir + "/ui-example-task-centre.png";
  ASSERT_TRUE(ui::writeSnapshotPNG(*window, path, 2));
  auto img = ui::Image::fromFile(path);
  ASSERT_TRUE(img);
  EXPECT_EQ(img->pixelWidth(), 640);
  EXPECT_EQ(img->pixelHeight(), 960);
  // Pixel (10, 200) at scale 2 is point (5, 100): inside the banner (64 to 144) and left of its
  // label, which starts at 15, so no glyph can colour it. The shift drops the alpha byte.
  EXPECT_EQ(img->pixelAt(10, 2 * 100) >> 8, 0xFF7F00u);  // the banner
  EXPECT_EQ(drv::findByText("拍摄门店照片") != nullptr, true);
  EXPECT_NE(drv::findByText("任务中心"), nullptr);

  // The screenshot option wrote the screen after the change.
  ASSERT_FALSE(ui::writtenScreenshots().empty());
  // The file is named after the innermost controller, not after the tab bar or navigation
  // controller around it.
  EXPECT_NE(ui::writtenScreenshots().back().find("TaskCentre"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(ui::writtenScreenshots().back()));
  ui::enableScreenshots("");
}
