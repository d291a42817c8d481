// The table screen: a controller whose view is a table, and which is the
// table's data source and delegate. Subclasses answer the table's questions;
// without them the table shows the static sections given to the controller
// (the static cells of a storyboard scene). Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/table_view.h"
#include "platform/ui/view_controller.h"

namespace platform::ui {

class TableViewController : public ViewController, public TableViewDataSource, public TableViewDelegate {
 public:
  explicit TableViewController(TableViewStyle style = TableViewStyle::plain);
  ~TableViewController() override;

  // The view (loaded on first use).
  TableView* tableView();
  // Takes another table as the view; the controller becomes its data source
  // and delegate.
  void setTableView(std::shared_ptr<TableView> table);
  TableViewStyle tableViewStyle() const { return style_; }

  // Deselects the selected rows each time the screen is about to appear.
  bool clearsSelectionOnViewWillAppear = true;

  // Static content: the cells are kept by the controller and shown as they
  // are; a row is as high as its cell's frame (the table's row height when
  // the cell has none).
  struct StaticSection {
    std::optional<std::string> headerTitle;
    std::optional<std::string> footerTitle;
    std::vector<TableViewCellPtr> cells;
  };
  void setStaticSections(std::vector<StaticSection> sections);
  const std::vector<StaticSection>& staticSections() const { return static_; }

  void loadView() override;
  // The first appearance loads the table's data.
  void viewWillAppear(bool animated) override;
  void setEditing_animated(bool editing, bool animated);
  bool isEditing() const { return editing_; }

  // Answers from the static sections (none without them).
  long numberOfSectionsInTableView(TableView& t) override;
  long tableView_numberOfRowsInSection(TableView& t, long section) override;
  TableViewCellPtr tableView_cellForRowAtIndexPath(TableView& t, IndexPath ip) override;
  std::optional<std::string> tableView_titleForHeaderInSection(TableView& t, long s) override;
  std::optional<std::string> tableView_titleForFooterInSection(TableView& t, long s) override;
  // Static cells: the cell's height; otherwise no answer (the table's
  // rowHeight). The header and footer heights are not answered here, so a
  // subclass that answers some sections and falls back to this base gets the
  // table's own heights for the others.
  std::optional<double> tableView_heightForRowAtIndexPath(TableView& t, IndexPath ip) override;

 private:
  const StaticSection* section(long s) const;
  TableViewStyle style_;
  std::vector<StaticSection> static_;
  bool loaded_ = false;
  bool editing_ = false;
};

}  // namespace platform::ui
