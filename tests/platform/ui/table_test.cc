/*
 * Drives table views, a collection view, a pull-to-refresh header and a static settings screen
 * through simulated touches and checks layout, cell reuse, selection and deletion. A shared
 * in-memory list acts as both data source and delegate: the table asks it for counts, heights and
 * cells, and it records the selections and deletions reported back. Tests attach the source and
 * delegates first, add the view to the fixture's window, then call reloadData before they look at
 * cells. Expected positions are worked out from 22-point headers and 44-point rows. Cells exist
 * only for rows near the visible part, so a test scrolls to a row before touching its cell.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/collection_view.h"
#include "platform/ui/refresh_header.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/table_view.h"
#include "platform/ui/table_view_controller.h"
#include "tests/platform/ui/ui_fixture.h"

namespace ui = platform::ui;
namespace drv = platform::ui::testing;
using ui::IndexPath;
using ui::Rect;

namespace {
// A list screen's data: sections of texts; row 0 of section 1 is tall.
struct ListData : ui::TableViewDataSource, ui::TableViewDelegate {
  // Indexed by section, then row. The callbacks do no range checks, so the index paths they
  // receive must agree with the counts given from this same field.
  std::vector<std::vector<std::string>> rows;
  std::vector<IndexPath> selected;
  std::vector<IndexPath> deleted;
  // Counts how often a cell was asked for, whether it was then reused or made. Together with
  // cellsCreated() it tells reuse apart from creation.
  long cellRequests = 0;
  long numberOfSectionsInTableView(ui::TableView&) override { return long(rows.size()); }
  long tableView_numberOfRowsInSection(ui::TableView&, long s) override {
    return long(rows[size_t(s)].size());
  }
  ui::TableViewCellPtr tableView_cellForRowAtIndexPath(ui::TableView& t, IndexPath ip) override {
    ++cellRequests;
    // A dequeued cell still carries the text of the row it served before, so the text is set on
    // each request and not just for new cells.
    auto cell = t.dequeueReusableCellWithIdentifier("Cell");
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::subtitle, "Cell");
    cell->textLabel()->setText(rows[size_t(ip.section)][size_t(ip.row)]);
    return cell;
  }
  std::optional<std::string> tableView_titleForHeaderInSection(ui::TableView&, long s) override {
    return "分组" + std::to_string(s);
  }
  // nullopt leaves the height to the table, which gives such rows 44 points in these tests.
  std::optional<double> tableView_heightForRowAtIndexPath(ui::TableView&, IndexPath ip) override {
    if (ip.section == 1 && ip.row == 0) return 100;
    return std::nullopt;
  }
  void tableView_didSelectRowAtIndexPath(ui::TableView&, IndexPath ip) override { selected.push_back(ip); }
  bool respondsToCommitEditingStyle() const override { return true; }
  // Rows of section 1 refuse editing, which gives the tests a row that must not offer a delete
  // button.
  bool tableView_canEditRowAtIndexPath(ui::TableView&, IndexPath ip) override { return ip.section == 0; }
  void tableView_commitEditingStyle_forRowAtIndexPath(ui::TableView& t, ui::TableViewCellEditingStyle,
                                                      IndexPath ip) override {
    deleted.push_back(ip);
    // The data goes first and the table is told after, so that the row count answered from here
    // already matches the deletion. With the two swapped, the table could still be given the old
    // count.
    rows[size_t(ip.section)].erase(rows[size_t(ip.section)].begin() + ip.row);
    t.deleteRowsAtIndexPaths_withRowAnimation({ip}, ui::TableViewRowAnimation::automatic);
  }
};

// numbered("a", 3) gives a0, a1, a2. The digit is the original row, so after a deletion the text
// shows which row moved up.
std::vector<std::string> numbered(const std::string& prefix, int n) {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.push_back(prefix + std::to_string(i));
  return out;
}
}  // namespace

TEST_F(UiTest, TableLaysOutHeightsAndReusesCells) {
  ListData data;
  data.rows = {numbered("a", 30), numbered("b", 30)};
  auto table = std::make_shared<ui::TableView>(Rect(0, 0, 320, 480));
  table->dataSource = &data;
  table->tableDelegate = &data;
  window->addSubview(table);
  table->reloadData();

  // Header 22, 30 rows of 44, header 22, one row of 100, 29 rows of 44.
  EXPECT_EQ(table->rectForRowAtIndexPath({0, 1}), Rect(0, 66, 320, 44));
  // 22 + 1320 + 22 = 1364: the tall row starts below both headers and all of section 0.
  EXPECT_EQ(table->rectForRowAtIndexPath({1, 0}), Rect(0, 22 + 30 * 44 + 22, 320, 100));
  // 1364 + 100 + 1276 = 2740.
  EXPECT_EQ(table->contentSize().height, 22 + 30 * 44 + 22 + 100 + 29 * 44);
  size_t visible = table->visibleCells().size();
  // Row 10 starts at 22 + 440 = 462 and is partly visible; row 11 would start at 506. That makes
  // rows 0 to 10.
  EXPECT_EQ(visible, 11u);  // rows meeting 0..480
  ASSERT_NE(table->cellForRowAtIndexPath({0, 0}), nullptr);
  EXPECT_EQ(table->cellForRowAtIndexPath({0, 0})->textLabel()->text(), "a0");
  // Row 20 starts at 902, far below the visible part, so it has no cell. Callers must expect null
  // for such rows.
  EXPECT_EQ(table->cellForRowAtIndexPath({0, 20}), nullptr);

  // Scrolling through the whole table makes few cells.
  for (double y = 0; y < table->contentSize().height; y += 50) {
    table->setContentOffset({0, y});
    table->layoutIfNeeded();
  }
  // At most 14 cells may serve all 60 rows; the request count below shows that the rows really
  // were asked for.
  EXPECT_LE(table->cellsCreated(), visible + 3);
  EXPECT_GE(data.cellRequests, 60);

  // Reload after a change shows the new text in place.
  table->setContentOffset({0, 0});
  data.rows[0][0] = "改过的";
  table->reloadData();
  // Read without a layout call in between, so reloadData itself must have replaced the visible
  // cells.
  EXPECT_EQ(table->cellForRowAtIndexPath({0, 0})->textLabel()->text(), "改过的");
  EXPECT_EQ(drv::findByText("分组0") != nullptr, true);
}

TEST_F(UiTest, TableSelectionByTapAndSwipeToDelete) {
  ListData data;
  data.rows = {numbered("a", 5), numbered("b", 3)};
  auto table = std::make_shared<ui::TableView>(Rect(0, 0, 320, 480));
  table->dataSource = &data;
  table->tableDelegate = &data;
  window->addSubview(table);
  table->reloadData();

  EXPECT_TRUE(drv::tapRow(*table, {0, 2}));
  // Section 1 starts at 22 + 220 + 22 = 264 and its tall first row ends at 364, so b1 at 364 to
  // 408 is on screen and can be tapped without scrolling.
  EXPECT_TRUE(drv::tapText("b1"));
  ASSERT_EQ(data.selected.size(), 2u);
  EXPECT_EQ(data.selected[0], (IndexPath{0, 2}));
  EXPECT_EQ(data.selected[1], (IndexPath{1, 1}));
  // Selection is single: choosing b1 must also clear the earlier row, as the two cell checks below
  // confirm.
  EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{1, 1}));
  EXPECT_TRUE(table->cellForRowAtIndexPath({1, 1})->isSelected());
  EXPECT_FALSE(table->cellForRowAtIndexPath({0, 2})->isSelected());

  // Only editable rows offer delete; tapping the delete button commits.
  EXPECT_FALSE(table->showDeleteConfirmationForRow({1, 0}));
  ASSERT_TRUE(table->showDeleteConfirmationForRow({0, 1}));
  auto* cell = table->cellForRowAtIndexPath({0, 1});
  ASSERT_TRUE(cell->showingDeleteConfirmation());
  // The tap leads to the commit callback of the data source, which erases the row and then tells
  // the table.
  drv::tap(*cell->deleteConfirmationButton());
  ASSERT_EQ(data.deleted.size(), 1u);
  EXPECT_EQ(data.deleted[0], (IndexPath{0, 1}));
  EXPECT_EQ(table->numberOfRowsInSection(0), 4);
  // a1 is gone and a2 has moved up into row 1.
  EXPECT_EQ(table->cellForRowAtIndexPath({0, 1})->textLabel()->text(), "a2");

  // A delete button that outlives its table does nothing when pressed.
  ASSERT_TRUE(table->showDeleteConfirmationForRow({0, 0}));
  auto button = table->cellForRowAtIndexPath({0, 0})->deleteConfirmationButton();
  ASSERT_TRUE(button);
  // Shared ownership keeps the button alive on its own once the table and its cells are released.
  auto kept = std::static_pointer_cast<ui::Control>(button->shared_from_this());
  // Both references have to go: the window's by removal from it, and the test's own by the reset.
  table->removeFromSuperview();
  table.reset();
  // The event is sent straight to the button, since without a table in the window a tap could no
  // longer reach it. The delete count must stay at 1.
  kept->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
  EXPECT_EQ(data.deleted.size(), 1u);
}

// Swipe to delete by touches: a leftward drag on an editable row shows its
// button, a tap on it deletes; taps elsewhere, vertical drags and scrolling
// hide it; vertical drags still scroll and taps still select.
TEST_F(UiTest, TableRowSwipeShowsDeleteButtonAndKeepsScrollAndTaps) {
  // Adds only the button's title; everything else behaves as in the plain list.
  struct Titled : ListData {
    std::optional<std::string> tableView_titleForDeleteConfirmationButtonForRowAtIndexPath(
        ui::TableView&, IndexPath) override {
      return "删除";
    }
  } data;
  data.rows = {numbered("a", 20), numbered("b", 3)};
  auto table = std::make_shared<ui::TableView>(Rect(0, 0, 320, 480));
  table->dataSource = &data;
  table->tableDelegate = &data;
  window->addSubview(table);
  table->reloadData();
  // Row r of section 0 lies at 22 + 44 r in the window while not scrolled.
  auto rowY = [](int r) { return 22 + 44 * r + 22.0; };
  // The row whose cell shows its delete button.
  auto shown = [&]() -> std::optional<IndexPath> {
    // Returns the first match only. The checks that a previous cell has lost its button are
    // therefore made separately below.
    for (ui::TableViewCell* c : table->visibleCells())
      if (c->showingDeleteConfirmation()) return table->indexPathForCell(c);
    return std::nullopt;
  };

  // Drags along a row: where it goes, and which row shows its button after.
  struct Case {
    const char* what;
    // Horizontal start and end, then the vertical drift of the finger. The drag starts at the
    // row's middle, which for row 3 is 22 + 132 + 22 = 176.
    double fromX, toX, dy;
    int row;
    std::optional<IndexPath> after;
  };
  const Case cases[] = {
      {"leftward on an editable row", 260, 110, 12, 3, IndexPath{0, 3}},
      {"leftward by less than 30 points", 260, 240, 0, 3, std::nullopt},
      {"rightward", 110, 260, 0, 3, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears what the previous case left, so a button seen afterwards comes from this drag.
    table->hideDeleteConfirmation();
    drv::drag(*window, {c.fromX, rowY(c.row)}, {c.toX, rowY(c.row) + c.dy});
    EXPECT_EQ(shown(), c.after);
    // The first case drifts 12 points downward; a drag taken as a row swipe must not scroll the
    // table as well, nor select the row.
    EXPECT_EQ(table->contentOffset().y, 0);
    EXPECT_TRUE(data.selected.empty());
  }

  // The button: the row's, titled by the delegate, at the right end.
  drv::swipe(*table->cellForRowAtIndexPath({0, 3}), ui::SwipeDirectionLeft);
  ASSERT_EQ(shown(), (IndexPath{0, 3}));
  ui::TableViewCell* cell = table->cellForRowAtIndexPath({0, 3});
  ASSERT_TRUE(cell->showingDeleteConfirmation());
  EXPECT_EQ(cell->deleteConfirmationButton()->currentTitle(), "删除");
  // The frame is in the cell's coordinates, and 320 is the full width of the table.
  EXPECT_EQ(cell->deleteConfirmationButton()->frame().maxX(), 320);
  // A swipe right takes it back; a swipe on another row moves it there.
  drv::swipe(*cell, ui::SwipeDirectionRight);
  EXPECT_EQ(shown(), std::nullopt);
  EXPECT_FALSE(cell->showingDeleteConfirmation());
  drv::swipe(*table->cellForRowAtIndexPath({0, 3}), ui::SwipeDirectionLeft);
  drv::swipe(*table->cellForRowAtIndexPath({0, 5}), ui::SwipeDirectionLeft);
  EXPECT_EQ(shown(), (IndexPath{0, 5}));
  // The shared state of the table and the state of the old cell are checked apart: a button left
  // on row 3 would be a second one on screen.
  EXPECT_FALSE(table->cellForRowAtIndexPath({0, 3})->showingDeleteConfirmation());

  // A tap on another row hides it and selects nothing; the next tap selects.
  drv::tapAt(*window, {100, rowY(1)});
  EXPECT_EQ(shown(), std::nullopt);
  EXPECT_TRUE(data.selected.empty());
  EXPECT_FALSE(table->cellForRowAtIndexPath({0, 5})->showingDeleteConfirmation());
  drv::tapAt(*window, {100, rowY(1)});
  ASSERT_EQ(data.selected.size(), 1u);
  EXPECT_EQ(data.selected[0], (IndexPath{0, 1}));

  // A vertical drag scrolls by the finger's way and hides the button.
  drv::swipe(*table->cellForRowAtIndexPath({0, 4}), ui::SwipeDirectionLeft);
  ASSERT_EQ(shown(), (IndexPath{0, 4}));
  // The finger goes 100 points up and only 5 sideways, so this counts as a scroll. It starts at y
  // 400, on row 8 and not on the row with the button.
  drv::drag(*window, {200, 400}, {205, 300});
  EXPECT_EQ(shown(), std::nullopt);
  EXPECT_EQ(table->contentOffset().y, 100);
  EXPECT_EQ(data.selected.size(), 1u);
  // So does scrolling by code (the wheel).
  drv::swipe(*table->cellForRowAtIndexPath({0, 6}), ui::SwipeDirectionLeft);
  ASSERT_EQ(shown(), (IndexPath{0, 6}));
  table->setContentOffset({0, 0});
  EXPECT_EQ(shown(), std::nullopt);
  // Lays the rows out for offset 0 again before later steps look up cells.
  table->layoutIfNeeded();

  // Rows that cannot be edited, and tables in editing mode, offer nothing.
  table->scrollToRowAtIndexPath_atScrollPosition_animated({1, 0}, ui::TableViewScrollPosition::middle, false);
  drv::swipe(*table->cellForRowAtIndexPath({1, 0}), ui::SwipeDirectionLeft);
  EXPECT_EQ(shown(), std::nullopt);
  table->setContentOffset({0, 0});
  table->layoutIfNeeded();
  table->setEditing_animated(true, false);
  // Row 2 is editable and would show its button otherwise, so only the editing mode can be what
  // stops it.
  drv::swipe(*table->cellForRowAtIndexPath({0, 2}), ui::SwipeDirectionLeft);
  EXPECT_EQ(shown(), std::nullopt);
  table->setEditing_animated(false, false);

  // A tap on the button commits the delete of its row.
  drv::swipe(*table->cellForRowAtIndexPath({0, 2}), ui::SwipeDirectionLeft);
  ASSERT_EQ(shown(), (IndexPath{0, 2}));
  ASSERT_TRUE(drv::tap(*table->cellForRowAtIndexPath({0, 2})->deleteConfirmationButton()));
  ASSERT_EQ(data.deleted.size(), 1u);
  EXPECT_EQ(data.deleted[0], (IndexPath{0, 2}));
  EXPECT_EQ(table->numberOfRowsInSection(0), 19);
  // The old row 3 has moved up, and its cell must not inherit the open button of the deleted row.
  EXPECT_EQ(table->cellForRowAtIndexPath({0, 2})->textLabel()->text(), "a3");
  EXPECT_EQ(shown(), std::nullopt);
  // Still the one selection from earlier: the tap on the button must not count as a tap on the
  // row.
  EXPECT_EQ(data.selected.size(), 1u);
}

// A table whose data source does not delete keeps leftward drags as they
// were: no button, no selection.
TEST_F(UiTest, TableWithoutDeleteIgnoresRowSwipe) {
  struct Plain : ListData {
    // tableView_canEditRowAtIndexPath still says yes for section 0, so this answer alone has to be
    // enough to withhold the button.
    bool respondsToCommitEditingStyle() const override { return false; }
  } data;
  data.rows = {numbered("a", 5)};
  auto table = std::make_shared<ui::TableView>(Rect(0, 0, 320, 480));
  table->dataSource = &data;
  table->tableDelegate = &data;
  window->addSubview(table);
  table->reloadData();
  drv::swipe(*table->cellForRowAtIndexPath({0, 1}), ui::SwipeDirectionLeft);
  for (ui::TableViewCell* c : table->visibleCells()) EXPECT_FALSE(c->showingDeleteConfirmation());
  EXPECT_TRUE(data.selected.empty());
  // The ignored swipe must not leave the table in a state that swallows the next tap.
  EXPECT_TRUE(drv::tapRow(*table, {0, 1}));
  EXPECT_EQ(data.selected.size(), 1u);
}

TEST_F(UiTest, CollectionFlowLayoutWrapsAndSelects) {
  struct Grid : ui::CollectionViewDataSource, ui::CollectionViewDelegate {
    // -1 means nothing has been selected yet; item indices start at 0.
    long selected = -1;
    long collectionView_numberOfItemsInSection(ui::CollectionView&, long) override { return 7; }
    ui::CollectionViewCellPtr collectionView_cellForItemAtIndexPath(ui::CollectionView& c, IndexPath ip) override {
      // No null check and no creation here, unlike in the table's list: the cell comes from the
      // factory registered under "G", so that registration has to precede the reload.
      return c.dequeueReusableCellWithReuseIdentifier_forIndexPath("G", ip);
    }
    void collectionView_didSelectItemAtIndexPath(ui::CollectionView&, IndexPath ip) override { selected = ip.row; }
  } grid;
  ui::CollectionViewFlowLayout layout;
  layout.itemSize = {100, 80};
  layout.minimumInteritemSpacing = 5;
  layout.minimumLineSpacing = 10;
  layout.sectionInset = {10, 5, 10, 5};
  auto cv = std::make_shared<ui::CollectionView>(Rect(0, 0, 320, 480), layout);
  cv->registerClass_forCellWithReuseIdentifier([] { return std::make_shared<ui::CollectionViewCell>(); }, "G");
  cv->dataSource = &grid;
  cv->collectionDelegate = &grid;
  window->addSubview(cv);
  cv->reloadData();
  // Three a line: 5 + 100 + 5 + 100 + 5 + 100 = 315 <= 315.
  EXPECT_EQ(cv->frameForItemAtIndexPath({0, 2}), Rect(215, 10, 100, 80));
  // Item 3 no longer fits beside the third, so it starts the second line at 10 + 80 + 10 = 100.
  EXPECT_EQ(cv->frameForItemAtIndexPath({0, 3}), Rect(5, 100, 100, 80));
  // Seven items make three lines, 3 + 3 + 1, with two gaps between them and the insets of 10 above
  // and below: 280.
  EXPECT_EQ(cv->contentSize().height, 10 + 3 * 80 + 2 * 10 + 10);
  EXPECT_EQ(cv->visibleCells().size(), 7u);
  // (60, 140) is inside item 3, which spans (5, 100) to (105, 180).
  drv::tapAt(*window, {60, 140});
  EXPECT_EQ(grid.selected, 3);
}

TEST_F(UiTest, PullToRefreshHeaderFollowsTheDrag) {
  struct Screen : ListData, ui::ScrollViewDelegate, ui::RefreshTableHeaderDelegate {
    // Not owned, and dereferenced on each scroll callback, so it must be set before the table gets
    // this object as its delegate.
    ui::RefreshTableHeaderView* header = nullptr;
    bool loading = false;
    int refreshes = 0;
    void scrollViewDidScroll(ui::ScrollView& s) override { header->refreshScrollViewDidScroll(s); }
    void scrollViewDidEndDragging_willDecelerate(ui::ScrollView& s, bool) override {
      header->refreshScrollViewDidEndDragging(s);
    }
    void refreshTableHeaderDidTriggerRefresh(ui::RefreshTableHeaderView&) override {
      // Stays true until the test clears it, standing in for a load that is still under way.
      loading = true;
      ++refreshes;
    }
    bool refreshTableHeaderDataSourceIsLoading(ui::RefreshTableHeaderView&) override { return loading; }
  } screen;
  screen.rows = {numbered("r", 20)};
  auto table = std::make_shared<ui::TableView>(Rect(0, 0, 320, 480));
  // The frame ends at y 0, so the header sits directly above the first row and comes into view
  // only when the table is pulled down.
  auto header = std::make_shared<ui::RefreshTableHeaderView>(Rect(0, -480, 320, 480));
  header->delegate = &screen;
  screen.header = header.get();
  table->dataSource = &screen;
  // This is the scroll delegate, which brings the drag callbacks to the header. The table delegate
  // stays unset, as no selection or row height is needed here.
  table->delegate = &screen;
  table->addSubview(header);
  window->addSubview(table);
  table->reloadData();

  // A short pull does nothing; a long one (past 65 points) refreshes.
  drv::drag(*window, {160, 100}, {160, 180});
  // The finger travelled 80 points and that still counts as short, while the 200 below count as
  // long. The 65 points are thus not measured in finger travel.
  EXPECT_EQ(screen.refreshes, 0);
  EXPECT_EQ(header->state(), ui::PullRefreshState::normal);
  EXPECT_EQ(table->contentOffset().y, 0);
  drv::drag(*window, {160, 100}, {160, 300});
  EXPECT_EQ(screen.refreshes, 1);
  EXPECT_EQ(header->state(), ui::PullRefreshState::loading);
  EXPECT_EQ(header->statusLabel()->text(), "加载中...");
  // While loading, the top inset holds the header open after the finger has left.
  EXPECT_EQ(table->contentInset().top, 60);
  // Cleared before the header is told, so that it gets the right answer if it asks whether loading
  // goes on.
  screen.loading = false;
  header->refreshScrollViewDataSourceDidFinishedLoading(*table);
  EXPECT_EQ(header->state(), ui::PullRefreshState::normal);
  EXPECT_EQ(table->contentInset().top, 0);
  EXPECT_EQ(table->contentOffset().y, 0);
}

namespace {
// A settings screen of static rows that answers one header height itself.
struct SettingsScreen : ui::TableViewController {
  SettingsScreen() : ui::TableViewController(ui::TableViewStyle::grouped) {}
  std::vector<IndexPath> chosen;
  // Kept as members so that a test can check that the table shows these very objects.
  ui::TableViewCellPtr notices, sendLog, logout;
  void viewDidLoad() override {
    auto cell = [](const std::string& text, double h) {
      auto c = std::make_shared<ui::TableViewCell>();
      // The cell's own frame height serves as the row height. 0 means that it has none, and the
      // table's rowHeight is used instead.
      c->setFrame(Rect(0, 0, 320, h));
      c->textLabel()->setText(text);
      return c;
    };
    notices = cell("通知", 50);
    sendLog = cell("发送日志", 0);
    logout = cell("退出登录", 60);
    // Two sections: the first without texts and with two rows, the second titled and with one.
    setStaticSections({{std::nullopt, std::nullopt, {notices, sendLog}}, {"账户", std::nullopt, {logout}}});
  }
  std::optional<double> tableView_heightForHeaderInSection(ui::TableView& t, long s) override {
    if (s == 0) return 15;
    // Other sections go to the base class, which yields the table's sectionHeaderHeight; the test
    // compares both headers.
    return ui::TableViewController::tableView_heightForHeaderInSection(t, s);
  }
  void tableView_didSelectRowAtIndexPath(ui::TableView&, IndexPath ip) override { chosen.push_back(ip); }
};

TEST_F(UiTest, TableScreenShowsStaticRowsAndClearsSelectionOnReturn) {
  auto screen = std::make_shared<SettingsScreen>();
  auto nav = std::make_shared<ui::NavigationController>(screen);
  window->setRootViewController(nav);
  drv::pump();
  ui::TableView* table = screen->tableView();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->style(), ui::TableViewStyle::grouped);
  EXPECT_EQ(table->dataSource, screen.get());
  // Under the translucent bar the rows start below it.
  EXPECT_EQ(table->contentInset().top, 64);
  // Offset -64 goes with the inset of 64: content at y 0 then appears right below the bar. An
  // offset of 0 would leave the first rows under it.
  EXPECT_EQ(table->contentOffset().y, -64);
  EXPECT_EQ(table->numberOfSections(), 2);
  EXPECT_EQ(table->numberOfRowsInSection(0), 2);
  EXPECT_EQ(table->rectForHeaderInSection(0).height(), 15);
  EXPECT_EQ(table->rectForHeaderInSection(1).height(), table->sectionHeaderHeight);
  EXPECT_EQ(table->rectForRowAtIndexPath({0, 0}).height(), 50);
  EXPECT_EQ(table->rectForRowAtIndexPath({0, 1}).height(), table->rowHeight);  // no height of its own
  EXPECT_EQ(table->rectForRowAtIndexPath({1, 0}).height(), 60);
  // Compared by address: static cells are shown as they are and not copied or taken from a reuse
  // queue.
  EXPECT_EQ(table->cellForRowAtIndexPath({1, 0}), screen->logout.get());
  EXPECT_NE(drv::findByText("账户"), nullptr);

  EXPECT_TRUE(drv::tapText("退出登录"));
  EXPECT_EQ(screen->chosen, (std::vector<IndexPath>{IndexPath{1, 0}}));
  // Makes sure there is a selection to lose, otherwise the check after the return would pass for
  // nothing.
  ASSERT_TRUE(table->indexPathForSelectedRow());

  // Another screen over it and back: the selection is gone.
  nav->pushViewController_animated(std::make_shared<ui::ViewController>(), false);
  nav->popViewControllerAnimated(false);
  EXPECT_FALSE(table->indexPathForSelectedRow());
  // With the flag off the same round trip must keep the selection, which shows that the clearing
  // above came from this setting and not from the push itself.
  screen->clearsSelectionOnViewWillAppear = false;
  EXPECT_TRUE(drv::tapRow(*table, {0, 0}));
  nav->pushViewController_animated(std::make_shared<ui::ViewController>(), false);
  nav->popViewControllerAnimated(false);
  EXPECT_TRUE(table->indexPathForSelectedRow());

  // Without the bar the inset it added goes away again.
  nav->setNavigationBarHidden(true);
  // Hiding the bar takes effect on the inset through layout, so the window and the navigation view
  // are laid out before the values are read.
  window->layoutIfNeeded();
  nav->view()->layoutIfNeeded();
  EXPECT_EQ(table->contentInset().top, 0);
  // The offset must return from -64 together with the inset, or a gap of 64 points would stay
  // above the rows.
  EXPECT_EQ(table->contentOffset().y, 0);
}

}  // namespace
