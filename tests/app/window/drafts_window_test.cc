// A draft deleted by a person in the program's window, on an Xvfb of the
// test's own with real X input (XTest): a store task saved as a draft, the
// drafts screen opened from the user's tab, the draft's row dragged left to
// show its delete button, the button clicked, and the draft gone from the
// list and from the store.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/ViewControllers/TaskViewController/kqw_base_com.h"
#include "app/ViewControllers/TaskViewController/kqw_choice_com.h"
#include "app/ViewControllers/TaskViewController/kqw_task_base.h"
#include "app/ViewControllers/TaskViewController/kqw_task_list.h"
#include "app/ViewControllers/TaskViewController/kqw_task_records.h"
#include "app/ViewControllers/TaskViewController/kqw_task_step.h"
#include "app/core/biz_facade.h"
#include "app/shell/kqw_main_view_controller.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/alert.h"
#include "platform/ui/table_view.h"
#include "tests/app/window/window_fixture.h"

namespace {

namespace pf = platform::foundation;
namespace ui = platform::ui;
namespace uit = platform::ui::testing;
using ui::Point;

class DraftsWindowTest : public fqtest::ProgramWindowTest {
 protected:
  void SetUp() override {
    ProgramWindowTest::SetUp();
    // A user who has been here before, signed in: the main screen first.
    ASSERT_TRUE(apptest::keepSignedInAccount(peer_));
    pf::UserDefaults::standard()->setBool_forKey(true, "EVER-USE");
  }

  // The fixture's click on a text, then a moment for what it brought.
  bool ClickText(const std::string& text, ui::View* root = nullptr) {
    if (!ProgramWindowTest::ClickText(text, root)) return false;
    Pump(30);
    return true;
  }
  // Scrolls `scroll` with the wheel over it until `v` lies inside it.
  void Reveal(ui::ScrollView& scroll, ui::View& v) {
    for (int i = 0; i < 80; ++i) {
      const ui::Rect r = v.convertRect_toView(v.bounds(), nullptr);
      const ui::Rect s = scroll.convertRect_toView(scroll.bounds(), nullptr);
      const double top = std::max(0.0, s.minY()), bottom = std::min(ui::Screen::bounds().height(), s.maxY());
      if (r.minY() >= top && r.maxY() <= bottom) return;
      MoveTo(Point{s.midX(), (top + bottom) / 2});
      const int wheel = r.minY() < top ? 4 : 5;
      x_->button(wheel, true);
      x_->button(wheel, false);
      Pump(40);
    }
    ADD_FAILURE() << "not scrolled into view: " << v.className();
  }
  // Once the window shows what the screen holds, that picture as a PNG in
  // the test's output folder.
  void Shot(const std::string& step) {
    ExpectWindowShowsTheScreen(step);
    const char* dir = std::getenv("FQ_ARTIFACTS_DIR");
    auto snap = ui::snapshotScreen(shown_->scale());
    ASSERT_TRUE(snap);
    EXPECT_TRUE(snap->writeToFile(std::string(dir && *dir ? dir : "/tmp") + "/drafts-" + step + ".png")) << step;
  }
  KQWStepContinousViewController* Page() {
    auto* pager = Top<KQWTaskStepPageViewController>();
    return pager && pager->innerPageViewController
               ? dynamic_cast<KQWStepContinousViewController*>(pager->innerPageViewController->topViewController())
               : nullptr;
  }
  template <typename T>
  static T* Answering(KQWStepContinousViewController& p) {
    for (const auto& c : p.comArray)
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  // The window point of a table row's middle.
  Point RowPoint(ui::TableView& table, ui::IndexPath ip, double fromLeft) {
    ui::Rect r = table.convertRect_toView(table.rectForRowAtIndexPath(ip), nullptr);
    ui::Rect f = table.window()->frame();
    return Point{f.x() + r.minX() + fromLeft, f.y() + r.midY()};
  }
};

TEST_F(DraftsWindowTest, ADraftRowDraggedLeftShowsItsDeleteButtonWhichDeletesIt) {
  ASSERT_NO_FATAL_FAILURE(Launch());
  KQWMainViewController* main = nullptr;
  ASSERT_TRUE(Until([&] { return (main = apptest::mainScreenIn(Nav())) != nullptr; })) << Texts();
  if (Until([&] { return main->lawView() != nullptr; }, 3000)) {
    ClickView(*main->btnAccetp());
    ASSERT_TRUE(Until([&] { return !main->lawView(); }));
  }
  // The phone binding offered once; back to the task centre.
  if (Until([&] { return Nav()->topViewController() != main; }, 5000)) {
    ClickView(*Nav()->navigationBar()->backButton());
    ASSERT_TRUE(Until([&] { return Nav()->topViewController() == main; })) << Texts();
  }

  // 门店任务 → 门店调研: page one answered, page two saved as a draft.
  ASSERT_TRUE(Until([&] { return uit::findByText("门店任务") != nullptr; })) << Texts();
  ASSERT_TRUE(ClickText("门店任务"));
  ASSERT_TRUE(Until([&] { return Top<KQWBaseHelpViewController>() || Top<KQWTaskInfoListViewController>(); }))
      << Texts();
  if (Top<KQWBaseHelpViewController>()) ClickView(*Nav()->navigationBar()->backButton());
  ASSERT_TRUE(Until([&] { return Top<KQWTaskInfoListViewController>() && uit::findByText("门店调研"); })) << Texts();
  ASSERT_TRUE(ClickText("门店调研"));
  ASSERT_TRUE(Until([&] { return Page() != nullptr; })) << Texts();
  ASSERT_TRUE(Until([] { return uit::topAlert() != nullptr; })) << Texts();
  ASSERT_TRUE(ClickText("确定"));
  ASSERT_TRUE(Until([] { return ui::AlertView::visibleAlerts().empty(); }));
  KQWStepContinousViewController* p = Page();
  ASSERT_TRUE(p);
  auto* grid = Answering<KQWChoiceCom>(*p);
  auto* vertical = Answering<KQWVerticalChoice>(*p);
  auto* address = Answering<KQWAddressCom>(*p);
  ASSERT_TRUE(grid && vertical && address);
  ui::CollectionViewCell* first = grid->myCollectionView->cellForItemAtIndexPath({0, 0});
  ASSERT_TRUE(first);
  ASSERT_NO_FATAL_FAILURE(Reveal(*p->scrollView, *first));
  ClickView(*first);
  ASSERT_NO_FATAL_FAILURE(Reveal(*p->scrollView, *vertical->chocieArray[0]->btnChoice));
  ClickView(*vertical->chocieArray[0]->btnChoice);
  ASSERT_NO_FATAL_FAILURE(Reveal(*p->scrollView, *address->tfAddress));
  ClickView(*address->tfAddress);
  ASSERT_TRUE(Until([&] { return address->tfAddress->isFirstResponder(); }, 8000));
  for (unsigned long key : {'A', '1'}) {
    x_->tapKey(key);
    Pump(10);
  }
  ASSERT_TRUE(Until([&] { return p->nextStepButton->isEnabled(); }, 8000)) << Texts();
  ClickView(*p->nextStepButton);
  ASSERT_TRUE(Until([&] { return Page() && Page() != p; })) << Texts();
  if (Until([] { return uit::topAlert() != nullptr; }, 5000)) {
    ASSERT_TRUE(ClickText("确定"));
  }
  p = Page();
  auto tasks = BizFacade::sharedBizFacade()->taskManager();
  ASSERT_TRUE(tasks->getDraftTaskList().empty());
  ASSERT_TRUE(Until([&] { return !p->btnSave->isHidden() && p->btnSave->isEnabled(); }, 5000)) << Texts();
  ClickView(*p->btnSave);
  ASSERT_TRUE(Until([&] { return !Top<KQWTaskStepPageViewController>(); }, 8000)) << Texts();
  ASSERT_EQ(1u, tasks->getDraftTaskList().size());

  // The user's tab: its drafts screen with the draft's row.
  while (Nav()->topViewController() != main) {
    ui::ViewController* was = Nav()->topViewController();
    ClickView(*Nav()->navigationBar()->backButton());
    ASSERT_TRUE(Until([&] { return Nav()->topViewController() != was; }, 8000)) << Texts();
  }
  ASSERT_TRUE(ClickText("自宅")) << Texts();
  ASSERT_TRUE(Until([&] { return uit::findByText("待提交任务") != nullptr; }, 5000)) << Texts();
  ASSERT_TRUE(ClickText("待提交任务"));
  KQWPendingTaskViewController* pending = nullptr;
  ASSERT_TRUE(Until([&] { return (pending = Top<KQWPendingTaskViewController>()) != nullptr; }, 5000)) << Texts();
  ui::TableView& table = *pending->mainTableView;
  ASSERT_TRUE(Until([&] { return table.visibleCells().size() == 1; }, 5000)) << Texts();
  ui::TableViewCell* row = table.cellForRowAtIndexPath({0, 0});
  ASSERT_TRUE(row);
  EXPECT_NE(uit::findByText("门店调研", row), nullptr) << Texts();
  Shot("list");

  // Dragged left along the row: its delete button shows, in the window too.
  const double width = table.bounds().width();
  Drag(RowPoint(table, {0, 0}, width - 40), RowPoint(table, {0, 0}, width - 200), 8);
  ASSERT_TRUE(Until([&] { return row->showingDeleteConfirmation(); }, 3000)) << Texts();
  ui::Button* button = row->deleteConfirmationButton();
  EXPECT_EQ("删除", button->currentTitle());
  Shot("delete-button");
  EXPECT_NE(uit::findByText("删除"), nullptr) << Texts();
  EXPECT_EQ(1u, tasks->getDraftTaskList().size());
  EXPECT_EQ(pending, Top<KQWPendingTaskViewController>());  // the drag opened nothing

  // Clicked: the draft leaves the list and the store.
  ClickView(*button);
  ASSERT_TRUE(Until([&] { return table.numberOfRowsInSection(0) == 0; }, 5000)) << Texts();
  EXPECT_TRUE(tasks->getDraftTaskList().empty());
  EXPECT_TRUE(table.visibleCells().empty());
  EXPECT_EQ(pending, Top<KQWPendingTaskViewController>());
  Shot("deleted");
}

}  // namespace
