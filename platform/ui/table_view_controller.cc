/*
 * Wires a controller and its table together and answers the table's questions from stored static
 * sections. Handing over a table makes the controller its data source and delegate and marks the
 * data as not loaded, so the next appearance calls reloadData, and later appearances clear the
 * selection instead. The answers go through one bounds-checked section lookup, so an index outside
 * the static content gives an empty answer.
 */
#include "platform/ui/table_view_controller.h"

#include "platform/ui/window.h"

namespace platform::ui {

TableViewController::TableViewController(TableViewStyle style) : style_(style) {}

TableViewController::~TableViewController() {
  // viewIfLoaded keeps destruction from creating a view. The table may be shared and outlive this
  // controller, so its raw back pointers are cleared, but not when they already point to another
  // object.
  if (auto v = viewIfLoaded()) {
    if (auto* t = dynamic_cast<TableView*>(v.get())) {
      if (t->dataSource == this) t->dataSource = nullptr;
      if (t->tableDelegate == this) t->tableDelegate = nullptr;
    }
  }
}

void TableViewController::loadView() {
  if (!nibName().empty()) {
    ViewController::loadView();
    // A nib whose view is not a table falls through, and the plain table built below replaces that
    // view.
    if (dynamic_cast<TableView*>(viewIfLoaded().get())) {
      setTableView(std::static_pointer_cast<TableView>(viewIfLoaded()));
      return;
    }
  }
  auto table = std::make_shared<TableView>(Screen::bounds(), style_);
  table->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
  setTableView(table);
}

TableView* TableViewController::tableView() { return dynamic_cast<TableView*>(view().get()); }

void TableViewController::setTableView(std::shared_ptr<TableView> table) {
  if (!table) return;
  table->dataSource = this;
  table->tableDelegate = this;
  // A new table has loaded nothing from this controller yet, so the next viewWillAppear must
  // reload instead of just deselecting.
  loaded_ = false;
  setView(std::move(table));
}

void TableViewController::setStaticSections(std::vector<StaticSection> sections) {
  static_ = std::move(sections);
  // Before the first appearance the sections are just stored; viewWillAppear does the reload that
  // shows them.
  if (loaded_) {
    if (auto* t = tableView()) t->reloadData();
  }
}

void TableViewController::viewWillAppear(bool animated) {
  ViewController::viewWillAppear(animated);
  TableView* t = tableView();
  if (!t) return;
  if (!loaded_) {
    loaded_ = true;
    t->reloadData();
  } else if (clearsSelectionOnViewWillAppear) {
    for (const auto& ip : t->indexPathsForSelectedRows()) t->deselectRowAtIndexPath_animated(ip, animated);
  }
}

void TableViewController::setEditing_animated(bool editing, bool animated) {
  editing_ = editing;
  if (auto* t = tableView()) t->setEditing_animated(editing, animated);
}

const TableViewController::StaticSection* TableViewController::section(long s) const {
  // The negative test must come before the cast, which would turn -1 into a huge index. The
  // returned pointer goes stale once setStaticSections replaces the vector.
  if (s < 0 || static_cast<size_t>(s) >= static_.size()) return nullptr;
  return &static_[static_cast<size_t>(s)];
}

long TableViewController::numberOfSectionsInTableView(TableView&) { return static_cast<long>(static_.size()); }

long TableViewController::tableView_numberOfRowsInSection(TableView&, long s) {
  const StaticSection* sec = section(s);
  return sec ? static_cast<long>(sec->cells.size()) : 0;
}

TableViewCellPtr TableViewController::tableView_cellForRowAtIndexPath(TableView&, IndexPath ip) {
  const StaticSection* sec = section(ip.section);
  if (!sec || ip.row < 0 || static_cast<size_t>(ip.row) >= sec->cells.size()) return nullptr;
  return sec->cells[static_cast<size_t>(ip.row)];
}

std::optional<std::string> TableViewController::tableView_titleForHeaderInSection(TableView&, long s) {
  const StaticSection* sec = section(s);
  return sec ? sec->headerTitle : std::nullopt;
}

std::optional<std::string> TableViewController::tableView_titleForFooterInSection(TableView&, long s) {
  const StaticSection* sec = section(s);
  return sec ? sec->footerTitle : std::nullopt;
}

std::optional<double> TableViewController::tableView_heightForRowAtIndexPath(TableView& t, IndexPath ip) {
  const StaticSection* sec = section(ip.section);
  if (!sec || ip.row < 0 || static_cast<size_t>(ip.row) >= sec->cells.size()) return std::nullopt;
  const auto& cell = sec->cells[static_cast<size_t>(ip.row)];
  // A null cell or a height of zero or less gives no answer, while a cell 60 high answers 60.
  if (!cell || cell->frame().size.height <= 0) return std::nullopt;
  return cell->frame().size.height;
}

}  // namespace platform::ui
