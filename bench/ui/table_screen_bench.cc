// Laying out and snapshotting a screen with a 200-row table.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/foundation/run_loop.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/table_view.h"
#include "platform/ui/window.h"

namespace ui = platform::ui;

namespace {
// The screen is its table's data source through a raw this pointer, so it has to live as long as
// the table may ask for rows. table stays null until viewDidLoad has run.
class ListScreen : public ui::ViewController, ui::TableViewDataSource {
 public:
  std::shared_ptr<ui::TableView> table;
  void viewDidLoad() override {
    setTitle("任务列表");
    table = std::make_shared<ui::TableView>(view()->bounds());
    table->dataSource = this;
    table->rowHeight = 60;
    view()->addSubview(table);
  }
  long tableView_numberOfRowsInSection(ui::TableView&, long) override { return 200; }
  ui::TableViewCellPtr tableView_cellForRowAtIndexPath(ui::TableView& t, ui::IndexPath ip) override {
    // A cell is built only when no cell can be reused. Both labels are set on either path, because
    // a reused cell may still carry the text of another row.
    auto cell = t.dequeueReusableCellWithIdentifier("Row");
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::subtitle, "Row");
    cell->textLabel()->setText("第 " + std::to_string(ip.row) + " 个任务：门店拍照");
    cell->detailTextLabel()->setText("奖励 10 积分 · 距离 1.2 公里");
    return cell;
  }
};

struct Screen {
  std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
  std::shared_ptr<ListScreen> list = std::make_shared<ListScreen>();
  // The benchmarks dereference list->table right after construction, so the view must have been
  // loaded by the time this constructor ends.
  Screen() {
    window->setRootViewController(std::make_shared<ui::NavigationController>(list));
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
  }
};
}  // namespace

static void BM_TableReloadAndLayout(benchmark::State& state) {
  platform::foundation::RunLoop::main().bindToCurrentThread();
  Screen s;
  for (auto _ : state) {
    s.list->table->reloadData();
    // Forcing the layout inside the loop counts its cost together with the reload.
    s.window->layoutIfNeeded();
  }
}
BENCHMARK(BM_TableReloadAndLayout);

static void BM_TableScrollThrough(benchmark::State& state) {
  platform::foundation::RunLoop::main().bindToCurrentThread();
  Screen s;
  auto& t = *s.list->table;
  for (auto _ : state) {
    // With rows 60 high, a step of 120 moves on by two rows; the loop stops before the last full
    // page of content.
    for (double y = 0; y < t.contentSize().height - t.bounds().height(); y += 120) {
      t.setContentOffset({0, y});
      t.layoutIfNeeded();
    }
    // Going back to the top gives each iteration the same starting offset.
    t.setContentOffset({0, 0});
  }
}
BENCHMARK(BM_TableScrollThrough);

static void BM_SnapshotTableScreen(benchmark::State& state) {
  platform::foundation::RunLoop::main().bindToCurrentThread();
  Screen s;
  for (auto _ : state) {
    auto img = ui::snapshotView(*s.window, 2);
    // Keeps the compiler from discarding the otherwise unused picture.
    benchmark::DoNotOptimize(img);
  }
}
BENCHMARK(BM_SnapshotTableScreen)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
