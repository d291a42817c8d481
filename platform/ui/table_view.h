// The table view: sections of rows drawn by reusable cells, with headers,
// footers, selection, editing and delete. Only the rows in the visible
// rectangle have cells; cells leaving it go to the reuse pool.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/scroll_view.h"

namespace platform::ui {

struct IndexPath {
  long section = 0;
  long row = 0;  // also the item of collection views
  static IndexPath indexPathForRow_inSection(long row, long section) { return {section, row}; }
  auto operator<=>(const IndexPath&) const = default;
};

enum class TableViewStyle { plain, grouped };
enum class TableViewCellStyle { defaultStyle, value1, value2, subtitle };
enum class TableViewCellSelectionStyle { none, blue, gray, defaultStyle };
enum class TableViewCellAccessoryType { none, disclosureIndicator, detailDisclosureButton, checkmark };
enum class TableViewCellEditingStyle { none, deleteStyle, insert };
enum class TableViewCellSeparatorStyle { none, singleLine };
enum class TableViewRowAnimation { fade, right, left, top, bottom, none, middle, automatic };
enum class TableViewScrollPosition { none, top, middle, bottom };

class TableView;

class TableViewCell : public View {
 public:
  explicit TableViewCell(TableViewCellStyle style = TableViewCellStyle::defaultStyle,
                         std::string reuseIdentifier = {});
  const std::string& reuseIdentifier() const { return reuseIdentifier_; }
  TableViewCellStyle style() const { return style_; }
  View* contentView() const { return contentView_.get(); }
  // Made on first use.
  Label* textLabel();
  Label* detailTextLabel();
  ImageView* imageView();
  TableViewCellAccessoryType accessoryType = TableViewCellAccessoryType::none;
  std::shared_ptr<View> accessoryView;
  TableViewCellSelectionStyle selectionStyle = TableViewCellSelectionStyle::defaultStyle;
  std::shared_ptr<View> backgroundView, selectedBackgroundView;
  bool isSelected() const { return selected_; }
  virtual void setSelected_animated(bool selected, bool animated);
  bool isHighlighted() const { return highlighted_; }
  virtual void setHighlighted_animated(bool on, bool animated);
  bool isEditing() const { return editing_; }
  virtual void setEditing_animated(bool editing, bool animated);
  bool showingDeleteConfirmation() const { return deleteButton_ != nullptr; }
  Button* deleteConfirmationButton() const { return deleteButton_.get(); }
  // Called before a reused cell is handed out again.
  virtual void prepareForReuse() {}
  void layoutSubviews() override;
  void drawRect(const Rect& rect) override;
  void addDrawingState(DrawingState& s) const override;
  // The separator the table draws under the cell (none when empty).
  std::optional<Color> separatorColor;
  double separatorLeftInset = 15;

 private:
  friend class TableView;
  TableViewCellStyle style_;
  std::string reuseIdentifier_;
  std::shared_ptr<View> contentView_;
  std::shared_ptr<Label> textLabel_, detailTextLabel_;
  std::shared_ptr<ImageView> imageView_;
  std::shared_ptr<Button> deleteButton_;
  bool selected_ = false, highlighted_ = false, editing_ = false;
};

using TableViewCellPtr = std::shared_ptr<TableViewCell>;

class TableViewDataSource {
 public:
  virtual ~TableViewDataSource() = default;
  virtual long numberOfSectionsInTableView(TableView& t) { return 1; }
  virtual long tableView_numberOfRowsInSection(TableView& t, long section) = 0;
  virtual TableViewCellPtr tableView_cellForRowAtIndexPath(TableView& t, IndexPath ip) = 0;
  virtual std::optional<std::string> tableView_titleForHeaderInSection(TableView& t, long s) {
    return std::nullopt;
  }
  virtual std::optional<std::string> tableView_titleForFooterInSection(TableView& t, long s) {
    return std::nullopt;
  }
  // Editing: answers of a data source that does not implement them.
  virtual bool tableView_canEditRowAtIndexPath(TableView& t, IndexPath ip) { return true; }
  // Present when the data source answers commitEditingStyle (swipe to
  // delete is offered only then).
  virtual bool respondsToCommitEditingStyle() const { return false; }
  virtual void tableView_commitEditingStyle_forRowAtIndexPath(TableView& t,
                                                              TableViewCellEditingStyle style,
                                                              IndexPath ip) {}
};

// Optional answers are std::nullopt when the delegate does not answer.
class TableViewDelegate {
 public:
  virtual ~TableViewDelegate() = default;
  virtual std::optional<double> tableView_heightForRowAtIndexPath(TableView& t, IndexPath ip) {
    return std::nullopt;
  }
  virtual std::optional<double> tableView_heightForHeaderInSection(TableView& t, long s) {
    return std::nullopt;
  }
  virtual std::optional<double> tableView_heightForFooterInSection(TableView& t, long s) {
    return std::nullopt;
  }
  virtual std::shared_ptr<View> tableView_viewForHeaderInSection(TableView& t, long s) { return nullptr; }
  virtual std::shared_ptr<View> tableView_viewForFooterInSection(TableView& t, long s) { return nullptr; }
  virtual void tableView_willDisplayCell_forRowAtIndexPath(TableView& t, TableViewCell& c,
                                                           IndexPath ip) {}
  // Answer the row to select, another row, or nullopt to refuse.
  virtual std::optional<IndexPath> tableView_willSelectRowAtIndexPath(TableView& t, IndexPath ip) {
    return ip;
  }
  virtual void tableView_didSelectRowAtIndexPath(TableView& t, IndexPath ip) {}
  virtual void tableView_didDeselectRowAtIndexPath(TableView& t, IndexPath ip) {}
  virtual std::optional<TableViewCellEditingStyle> tableView_editingStyleForRowAtIndexPath(
      TableView& t, IndexPath ip) {
    return std::nullopt;
  }
  virtual std::optional<std::string> tableView_titleForDeleteConfirmationButtonForRowAtIndexPath(
      TableView& t, IndexPath ip) {
    return std::nullopt;
  }
};

class TableView : public ScrollView {
 public:
  explicit TableView(const Rect& frame = Rect(), TableViewStyle style = TableViewStyle::plain);
  TableViewStyle style() const { return style_; }

  // Not owned; they must outlive the table or be cleared.
  TableViewDataSource* dataSource = nullptr;
  TableViewDelegate* tableDelegate = nullptr;

  double rowHeight = 44;
  double sectionHeaderHeight = 22;
  double sectionFooterHeight = 22;
  TableViewCellSeparatorStyle separatorStyle = TableViewCellSeparatorStyle::singleLine;
  Color separatorColor = Color::white(0.88);
  EdgeInsets separatorInset{0, 15, 0, 0};
  bool allowsSelection = true;
  bool allowsMultipleSelection = false;
  void setTableHeaderView(std::shared_ptr<View> v);
  const std::shared_ptr<View>& tableHeaderView() const { return header_; }
  void setTableFooterView(std::shared_ptr<View> v);
  const std::shared_ptr<View>& tableFooterView() const { return footer_; }

  // Reuse: registered factories make cells when the pool is empty.
  void registerClass_forCellReuseIdentifier(std::function<TableViewCellPtr()> make,
                                           const std::string& identifier);
  // A pooled cell (prepared for reuse) or null.
  TableViewCellPtr dequeueReusableCellWithIdentifier(const std::string& identifier);
  // A pooled or newly made cell; null only when nothing is registered.
  TableViewCellPtr dequeueReusableCellWithIdentifier_forIndexPath(const std::string& identifier,
                                                                  IndexPath ip);

  // Asks the data source again and lays the visible rows out.
  void reloadData();
  void reloadRowsAtIndexPaths_withRowAnimation(const std::vector<IndexPath>& ips,
                                               TableViewRowAnimation a);
  void reloadSections_withRowAnimation(const std::vector<long>& sections, TableViewRowAnimation a);
  void insertRowsAtIndexPaths_withRowAnimation(const std::vector<IndexPath>& ips,
                                               TableViewRowAnimation a);
  void deleteRowsAtIndexPaths_withRowAnimation(const std::vector<IndexPath>& ips,
                                               TableViewRowAnimation a);
  void beginUpdates() {}
  void endUpdates() { reloadData(); }

  long numberOfSections() const { return long(sections_.size()); }
  long numberOfRowsInSection(long s) const;
  Rect rectForRowAtIndexPath(IndexPath ip) const;
  Rect rectForHeaderInSection(long s) const;
  std::optional<IndexPath> indexPathForRowAtPoint(Point p) const;
  std::optional<IndexPath> indexPathForCell(const TableViewCell* c) const;
  // The cell of a visible row, or null.
  TableViewCell* cellForRowAtIndexPath(IndexPath ip) const;
  std::vector<TableViewCell*> visibleCells() const;
  std::vector<IndexPath> indexPathsForVisibleRows() const;
  void scrollToRowAtIndexPath_atScrollPosition_animated(IndexPath ip, TableViewScrollPosition p,
                                                        bool animated);

  // Selection by code (no delegate calls, as on the platform).
  void selectRowAtIndexPath_animated_scrollPosition(IndexPath ip, bool animated,
                                                    TableViewScrollPosition p);
  void deselectRowAtIndexPath_animated(IndexPath ip, bool animated);
  std::optional<IndexPath> indexPathForSelectedRow() const;
  std::vector<IndexPath> indexPathsForSelectedRows() const { return selected_; }
  // What a tap on a row does: willSelect, select, didSelect.
  void userSelectRow(IndexPath ip);

  bool isEditing() const { return editing_; }
  void setEditing_animated(bool editing, bool animated);
  // Swipe to delete: shows the row's delete button (when the data source
  // commits edits and the row can be edited); tapping it commits.
  bool showDeleteConfirmationForRow(IndexPath ip);
  void hideDeleteConfirmation();
  // The row whose delete button shows, if any.
  std::optional<IndexPath> indexPathForDeleteConfirmation() const { return confirming_; }
  // Whether a swipe on the row offers its delete button.
  bool canSwipeToDeleteRow(IndexPath ip);
  // The row swipe: a mostly horizontal drag on a row of a table that offers
  // swipe to delete. Leftward it shows the row's delete button (taken back
  // when the finger ends less than 30 points left of where it began);
  // any such drag first hides a delete button that shows. The scroll pan
  // leaves these drags to it; a vertical drag scrolls and hides the button,
  // as does any change of the offset and a tap elsewhere in the table.
  PanGestureRecognizer* rowSwipeGestureRecognizer() const { return rowSwipe_.get(); }
  bool gestureRecognizerShouldBegin(GestureRecognizer& g) override;
  // What the delete button does.
  void commitDeleteForRow(IndexPath ip);

  void layoutSubviews() override;
  void touchesEnded_withEvent(const TouchSet& t, const Event& e) override;
  void touchesBegan_withEvent(const TouchSet& t, const Event& e) override {}
  void touchesMoved_withEvent(const TouchSet& t, const Event& e) override {}
  void touchesCancelled_withEvent(const TouchSet& t, const Event& e) override {}
  // Cells made so far (tests of reuse).
  size_t cellsCreated() const { return seen_.size(); }

 private:
  struct Section {
    double headerY = 0, headerH = 0, footerH = 0;
    std::vector<double> rowY, rowH;
    std::shared_ptr<View> headerView, footerView;
  };
  void computeGeometry();
  void contentOffsetChanged() override;
  // Whether a drag of translation `t` that began at `start` (table
  // coordinates) is the row swipe's.
  bool takesRowSwipe(Point start, Point t);
  void handleRowSwipe(PanGestureRecognizer& g);
  void enqueue(const IndexPath& ip);
  void showCell(const IndexPath& ip);
  TableViewStyle style_;
  std::vector<Section> sections_;
  std::map<IndexPath, TableViewCellPtr> visible_;
  std::map<std::string, std::vector<TableViewCellPtr>> pool_;
  std::map<std::string, std::function<TableViewCellPtr()>> factories_;
  std::vector<IndexPath> selected_;
  std::shared_ptr<View> header_, footer_;
  bool editing_ = false;
  bool loaded_ = false;
  std::optional<IndexPath> confirming_;
  std::shared_ptr<PanGestureRecognizer> rowSwipe_;
  std::optional<IndexPath> swipeRow_;  // the row the running swipe showed
  std::set<const TableViewCell*> seen_;
};

}  // namespace platform::ui
