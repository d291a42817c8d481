/*
 * Turns the answers of a data source and a delegate into a scrolling list of cells.
 * computeGeometry asks for section and row sizes and stores absolute y positions in sections_;
 * layoutSubviews compares these with the bounds and calls showCell or enqueue as rows enter and
 * leave. Cells move between visible_, keyed by index path, and pool_, keyed by reuse identifier,
 * while selected_ holds paths, so a selection outlives its cell. Changed data shows only after
 * reloadData, which the first layout runs by itself. At most one row, recorded in confirming_,
 * shows a delete button; swipes, taps, scrolling and reloads go through hideDeleteConfirmation to
 * take it back.
 */
#include "platform/ui/table_view.h"

#include <algorithm>
#include <cmath>
#include "platform/foundation/thread_check.h"
#include "platform/ui/system_texts.h"

namespace platform::ui {

namespace {
// The header drawn for a section title: the title inset from the left.
class SectionTitleLabel : public Label {
 public:
  // Draws one truncated line, centred vertically between 15 point side margins. In bounds of 320
  // by 22, text 17 high gets a width of 290 and starts at y 2.5.
  void drawRect(const Rect&) override {
    GraphicsContext* ctx = currentContext();
    if (!ctx) return;
    TextStyle st;
    st.font = font();
    st.color = textColor();
    st.numberOfLines = 1;
    st.lineBreakMode = LineBreakMode::byTruncatingTail;
    Rect b = bounds().inset(EdgeInsets{0, 15, 0, 15});
    Size s = measureText(text(), st, b.width());
    ctx->drawText(text(), Rect(b.x(), b.y() + (b.height() - s.height) / 2, b.width(), s.height), st);
  }
};
}  // namespace

// The 320 by 44 size is only a start: showCell gives the cell its real frame, and layoutSubviews
// then sizes the content view from it.
TableViewCell::TableViewCell(TableViewCellStyle style, std::string reuseIdentifier)
    : View(Rect(0, 0, 320, 44)), style_(style), reuseIdentifier_(std::move(reuseIdentifier)) {
  setBackgroundColor(Color::whiteColor());
  contentView_ = std::make_shared<View>(Rect(0, 0, 320, 44));
  contentView_->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
  addSubview(contentView_);
}

// The label gets its frame in layoutSubviews, so making it has to request a layout.
Label* TableViewCell::textLabel() {
  if (!textLabel_) {
    textLabel_ = std::make_shared<Label>();
    textLabel_->setFont(Font::systemFontOfSize(17));
    contentView_->addSubview(textLabel_);
    setNeedsLayout();
  }
  return textLabel_.get();
}

Label* TableViewCell::detailTextLabel() {
  // The default style has no detail label, so callers must expect null here.
  if (style_ == TableViewCellStyle::defaultStyle) return nullptr;
  if (!detailTextLabel_) {
    detailTextLabel_ = std::make_shared<Label>();
    detailTextLabel_->setFont(Font::systemFontOfSize(style_ == TableViewCellStyle::subtitle ? 12 : 17));
    detailTextLabel_->setTextColor(Color::white(0.56));
    if (style_ == TableViewCellStyle::value1) detailTextLabel_->setTextAlignment(TextAlignment::right);
    contentView_->addSubview(detailTextLabel_);
    setNeedsLayout();
  }
  return detailTextLabel_.get();
}

ImageView* TableViewCell::imageView() {
  if (!imageView_) {
    imageView_ = std::make_shared<ImageView>();
    contentView_->addSubview(imageView_);
    setNeedsLayout();
  }
  return imageView_.get();
}

void TableViewCell::setSelected_animated(bool s, bool) {
  selected_ = s;
  // Reads the member rather than calling textLabel(), so that selecting a cell without text does
  // not create a label.
  if (textLabel_) textLabel_->highlighted = s;
  setNeedsLayout();
}

void TableViewCell::setHighlighted_animated(bool on, bool) { highlighted_ = on; setNeedsLayout(); }

void TableViewCell::setEditing_animated(bool e, bool) {
  editing_ = e;
  setNeedsLayout();
}

// Takes the accessory, editing and delete widths off the cell first and gives the content view the
// rest, then places image and labels within that. A 320 wide cell in editing mode with an
// accessory type and an 80 wide delete button leaves 320 - 33 - 38 - 80 = 169 points, starting at
// x 38.
void TableViewCell::layoutSubviews() {
  Rect b = bounds();
  double accessoryW = 0;
  if (accessoryView) {
    Rect f = accessoryView->frame();
    // A 20 wide accessory in a 320 wide cell sits at x 285 and takes 35 points from the content,
    // its own width plus the right margin.
    accessoryView->setFrame(Rect(b.width() - f.width() - 15, (b.height() - f.height()) / 2, f.width(), f.height()));
    if (accessoryView->superview() != this) addSubview(accessoryView);
    accessoryW = f.width() + 15;
  } else if (accessoryType != TableViewCellAccessoryType::none) {
    accessoryW = 33;
  }
  double editW = editing_ ? 38 : 0;
  // The width comes from the button's present frame, so showDeleteConfirmationForRow has to size
  // the button before it lays the cell out.
  double delW = deleteButton_ ? deleteButton_->frame().width() : 0;
  // Clamped at zero because the side parts can together be wider than a narrow cell.
  contentView_->setFrame(Rect(editW, 0, std::max(0.0, b.width() - accessoryW - editW - delW), b.height()));
  if (backgroundView) {
    backgroundView->setFrame(b);
    if (backgroundView->superview() != this) insertSubview_atIndex(backgroundView, 0);
  }
  if (selectedBackgroundView) {
    selectedBackgroundView->setFrame(b);
    // The selected background is in the view tree only while it is needed; a selection style of
    // none keeps it out even for a selected cell.
    bool show = (selected_ || highlighted_) && selectionStyle != TableViewCellSelectionStyle::none;
    if (show && selectedBackgroundView->superview() != this)
      insertSubview_aboveSubview(selectedBackgroundView, backgroundView.get());
    if (!show && selectedBackgroundView->superview() == this) selectedBackgroundView->removeFromSuperview();
  }
  if (deleteButton_) deleteButton_->setFrame(Rect(b.width() - delW, 0, delW, b.height()));
  Rect c = contentView_->bounds();
  double x = 15;
  if (imageView_ && imageView_->image()) {
    Size s = imageView_->image()->size();
    imageView_->setFrame(Rect(x, (c.height() - s.height) / 2, s.width, s.height));
    // Text starts after the image and a 15 point gap: a 40 wide image moves x from 15 to 70, and a
    // 320 wide content view then leaves w = 235.
    x += s.width + 15;
  }
  double w = std::max(0.0, c.width() - x - 15);
  if (textLabel_) {
    // Two lines are used only when the detail label has text; otherwise the title takes the full
    // height. In a 44 high cell the title spans y 2 to 24 and the detail 24 to 40.
    if (style_ == TableViewCellStyle::subtitle && detailTextLabel_ && !detailTextLabel_->text().empty()) {
      textLabel_->setFrame(Rect(x, c.height() / 2 - 20, w, 22));
      detailTextLabel_->setFrame(Rect(x, c.height() / 2 + 2, w, 16));
    } else {
      textLabel_->setFrame(Rect(x, 0, style_ == TableViewCellStyle::value1 ? w / 2 : w, c.height()));
    }
  }
  if (detailTextLabel_ && style_ == TableViewCellStyle::value1)
    detailTextLabel_->setFrame(Rect(x + w / 2, 0, w / 2, c.height()));
  if (detailTextLabel_ && style_ == TableViewCellStyle::value2)
    detailTextLabel_->setFrame(Rect(x + w / 3, 0, 2 * w / 3, c.height()));
}

void TableViewCell::drawRect(const Rect&) {
  GraphicsContext* ctx = currentContext();
  if (!ctx || !separatorColor) return;
  Rect b = bounds();
  ctx->setFillColor(*separatorColor);
  // The separator lies inside the cell, in its lowest half point, and runs from the left inset to
  // the right edge.
  ctx->fillRect(Rect(separatorLeftInset, b.height() - 0.5, b.width() - separatorLeftInset, 0.5));
}

// Adds the values drawRect takes from the separator fields. The flag tells a cell without a
// separator from one that has a colour.
void TableViewCell::addDrawingState(DrawingState& s) const {
  View::addDrawingState(s);
  s.flag(separatorColor.has_value());
  if (separatorColor) s.add(*separatorColor);
  s.add(separatorLeftInset);
}

TableView::TableView(const Rect& frame, TableViewStyle style) : ScrollView(frame), style_(style) {
  setBackgroundColor(style == TableViewStyle::grouped ? Color::rgb255(239, 239, 244) : Color::whiteColor());
  alwaysBounceVertical = true;
  // Grouped tables use 10 for both heights instead of the 22 set in the class; callers can still
  // change them before loading.
  if (style == TableViewStyle::grouped) sectionHeaderHeight = sectionFooterHeight = 10;
  // A plain pointer is captured because weak_from_this() is still empty while the constructor
  // runs.
  TableView* self = this;
  panGestureRecognizer()->addTarget_action(this, [self](GestureRecognizer& g) {
    if (g.state() == GestureRecognizerState::began) self->hideDeleteConfirmation();
  });
  rowSwipe_ = std::make_shared<PanGestureRecognizer>();
  rowSwipe_->maximumNumberOfTouches = 1;
  rowSwipe_->delaysTouchesEnded = false;
  rowSwipe_->addTarget_action(this, [self](GestureRecognizer& g) {
    self->handleRowSwipe(static_cast<PanGestureRecognizer&>(g));
  });
  addGestureRecognizer(rowSwipe_);
}

// Before the first load there is no geometry to correct, since the first layout computes it.
// Afterwards the header's height shifts the sections below it, so positions are computed again.
// Null removes the header.
void TableView::setTableHeaderView(std::shared_ptr<View> v) {
  if (header_) header_->removeFromSuperview();
  header_ = std::move(v);
  if (header_) addSubview(header_);
  if (loaded_) computeGeometry();
  setNeedsLayout();
}

void TableView::setTableFooterView(std::shared_ptr<View> v) {
  if (footer_) footer_->removeFromSuperview();
  footer_ = std::move(v);
  if (footer_) addSubview(footer_);
  if (loaded_) computeGeometry();
  setNeedsLayout();
}

void TableView::registerClass_forCellReuseIdentifier(std::function<TableViewCellPtr()> make,
                                                     const std::string& id) {
  factories_[id] = std::move(make);
}

// Takes the cell pooled last under this identifier, or else asks the registered factory. Selection
// and highlight are cleared before prepareForReuse, so an override starts from a plain cell. The
// result is null when the pool is empty and there is no factory, or when the factory returns null.
TableViewCellPtr TableView::dequeueReusableCellWithIdentifier(const std::string& id) {
  auto& p = pool_[id];
  if (!p.empty()) {
    auto c = p.back();
    p.pop_back();
    c->setSelected_animated(false, false);
    c->setHighlighted_animated(false, false);
    c->prepareForReuse();
    return c;
  }
  auto f = factories_.find(id);
  if (f != factories_.end() && f->second) {
    auto c = f->second();
    // enqueue files a cell under its own identifier, so a factory's cell must carry the one it was
    // asked for or it would not be found here again.
    if (c) c->reuseIdentifier_ = id;
    return c;
  }
  return nullptr;
}

TableViewCellPtr TableView::dequeueReusableCellWithIdentifier_forIndexPath(const std::string& id,
                                                                           IndexPath) {
  return dequeueReusableCellWithIdentifier(id);
}

// Answers 0 for a section that does not exist. Callers rely on this: the test row >= count then
// also rejects paths in missing sections.
long TableView::numberOfRowsInSection(long s) const {
  return s >= 0 && s < long(sections_.size()) ? long(sections_[size_t(s)].rowY.size()) : 0;
}

// Walks the content from top to bottom with y as the running edge and records where each part
// begins. With no table header, a titled plain section of three default rows has its header at 0,
// rows at 22, 66 and 110, and its end at 154, or 176 with a default height footer.
void TableView::computeGeometry() {
  sections_.clear();
  for (auto& [ip, c] : visible_) c->removeFromSuperview();
  double y = header_ ? header_->frame().height() : 0;
  if (header_) header_->setFrame(Rect(0, 0, bounds().width(), header_->frame().height()));
  if (dataSource) {
    long n = std::max(0L, dataSource->numberOfSectionsInTableView(*this));
    for (long s = 0; s < n; ++s) {
      Section sec;
      sec.headerView = tableDelegate ? tableDelegate->tableView_viewForHeaderInSection(*this, s) : nullptr;
      auto title = dataSource->tableView_titleForHeaderInSection(*this, s);
      std::optional<double> hh = tableDelegate ? tableDelegate->tableView_heightForHeaderInSection(*this, s) : std::nullopt;
      // The delegate's height wins, even when it is 0. Without one, the default height applies if
      // there is a view, a title or the grouped style. An empty title still reserves the height,
      // though no label is made for it below.
      sec.headerH = hh ? *hh : ((sec.headerView || title || style_ == TableViewStyle::grouped) ? sectionHeaderHeight : 0);
      if (!sec.headerView && title && !title->empty()) {
        auto l = std::make_shared<SectionTitleLabel>();
        l->setText(*title);
        l->setFont(Font::boldSystemFontOfSize(14));
        l->setBackgroundColor(Color::white(0.94));
        sec.headerView = l;
      }
      sec.headerY = y;
      y += sec.headerH;
      long rows = std::max(0L, dataSource->tableView_numberOfRowsInSection(*this, s));
      for (long r = 0; r < rows; ++r) {
        std::optional<double> h = tableDelegate ? tableDelegate->tableView_heightForRowAtIndexPath(*this, {s, r}) : std::nullopt;
        sec.rowY.push_back(y);
        // A negative height from the delegate counts as 0, so it cannot make rowY run backwards;
        // layoutSubviews does a binary search on rowY and needs it sorted.
        sec.rowH.push_back(h ? std::max(0.0, *h) : rowHeight);
        y += sec.rowH.back();
      }
      sec.footerView = tableDelegate ? tableDelegate->tableView_viewForFooterInSection(*this, s) : nullptr;
      std::optional<double> fh = tableDelegate ? tableDelegate->tableView_heightForFooterInSection(*this, s) : std::nullopt;
      auto ftitle = dataSource->tableView_titleForFooterInSection(*this, s);
      sec.footerH = fh ? *fh : ((sec.footerView || ftitle || style_ == TableViewStyle::grouped) ? sectionFooterHeight : 0);
      y += sec.footerH;
      sections_.push_back(std::move(sec));
    }
  }
  if (footer_) {
    footer_->setFrame(Rect(0, y, bounds().width(), footer_->frame().height()));
    y += footer_->frame().height();
  }
  setContentSize({bounds().width(), y});
}

// Takes a row's cell off the screen and pools it. The delete button goes first, and confirming_
// with it, so that the cell does not come back for another row still showing one. A path without a
// cell is ignored.
void TableView::enqueue(const IndexPath& ip) {
  auto it = visible_.find(ip);
  if (it == visible_.end()) return;
  // This copy keeps the cell alive once its entry in visible_ is erased.
  auto c = it->second;
  if (c->deleteButton_) {
    c->deleteButton_->removeFromSuperview();
    c->deleteButton_.reset();
    c->setNeedsLayout();
  }
  if (confirming_ == ip) confirming_.reset();
  visible_.erase(it);
  c->removeFromSuperview();
  // A cell with an empty identifier is not pooled, and the table lets go of it here.
  if (!c->reuseIdentifier().empty()) pool_[c->reuseIdentifier()].push_back(c);
}

// Gets a cell from the data source and brings it in line with the table's present state. A pooled
// cell may come from another row, so frame, editing, separator and selection are set each time.
// The path must lie within sections_, which is indexed without a check.
void TableView::showCell(const IndexPath& ip) {
  if (!dataSource) return;
  auto cell = dataSource->tableView_cellForRowAtIndexPath(*this, ip);
  // A null answer becomes a blank cell, so the row still has an entry in visible_ and is not asked
  // for again on the next layout.
  if (!cell) cell = std::make_shared<TableViewCell>();
  seen_.insert(cell.get());
  const Section& sec = sections_[size_t(ip.section)];
  cell->setFrame(Rect(0, sec.rowY[size_t(ip.row)], bounds().width(), sec.rowH[size_t(ip.row)]));
  cell->setEditing_animated(editing_, false);
  if (separatorStyle == TableViewCellSeparatorStyle::singleLine) cell->separatorColor = separatorColor;
  else cell->separatorColor.reset();
  cell->separatorLeftInset = separatorInset.left;
  bool sel = std::find(selected_.begin(), selected_.end(), ip) != selected_.end();
  cell->setSelected_animated(sel, false);
  visible_[ip] = cell;
  // Index 0 puts the cell behind the other subviews, so rows pass under a pinned section header.
  insertSubview_atIndex(cell, 0);
  // The cell is laid out and already in visible_ before the delegate hears of it, so the delegate
  // sees final frames and can find the cell by its path.
  cell->layoutIfNeeded();
  if (tableDelegate) tableDelegate->tableView_willDisplayCell_forRowAtIndexPath(*this, *cell, ip);
}

// Drops the cells and section views, computes the geometry again, and then repairs what depended
// on the old rows: selected paths and scroll offset. Main thread only.
void TableView::reloadData() {
  FQ_DCHECK_MAIN_THREAD();
  // Holds the table for the whole call, since the callbacks into data source and delegate could
  // release its last other owner.
  auto keep = weak_from_this().lock();
  // Set before layoutSubviews is called below; otherwise that call would start another reload
  // without end.
  loaded_ = true;
  hideDeleteConfirmation();
  // The paths are copied first because enqueue erases from visible_, which would break a loop
  // running over the map itself.
  std::vector<IndexPath> shown;
  for (auto& [ip, c] : visible_) shown.push_back(ip);
  for (auto& ip : shown) enqueue(ip);
  // These views must leave the table before computeGeometry clears sections_, which holds the
  // pointers used to find them.
  for (auto& sec : sections_) {
    if (sec.headerView) sec.headerView->removeFromSuperview();
    if (sec.footerView) sec.footerView->removeFromSuperview();
  }
  computeGeometry();
  // Drops selected paths whose row or section is gone. With 3 rows left in a section, row 2 stays
  // selected and row 3 does not.
  selected_.erase(std::remove_if(selected_.begin(), selected_.end(),
                                 [&](const IndexPath& ip) { return ip.row >= numberOfRowsInSection(ip.section); }),
                  selected_.end());
  // Keep the offset within the new content.
  Point o = contentOffset();
  Point hi = maximumContentOffset();
  if (o.y > hi.y) setContentOffset({o.x, hi.y});
  setNeedsLayout();
  layoutSubviews();
}

void TableView::reloadRowsAtIndexPaths_withRowAnimation(const std::vector<IndexPath>& ips, TableViewRowAnimation) {
  reloadData();
}
void TableView::reloadSections_withRowAnimation(const std::vector<long>&, TableViewRowAnimation) { reloadData(); }
void TableView::insertRowsAtIndexPaths_withRowAnimation(const std::vector<IndexPath>&, TableViewRowAnimation) { reloadData(); }
// The deleted paths are unselected here because the reload only drops paths past the new row
// count. Without this, deleting selected row 1 of 5 would leave the row that takes its place
// selected.
void TableView::deleteRowsAtIndexPaths_withRowAnimation(const std::vector<IndexPath>& ips, TableViewRowAnimation) {
  for (auto& ip : ips) {
    auto it = std::find(selected_.begin(), selected_.end(), ip);
    if (it != selected_.end()) selected_.erase(it);
  }
  reloadData();
}

void TableView::layoutSubviews() {
  if (!loaded_) {
    reloadData();
    return;
  }
  Rect visible = bounds();
  // Rows leaving the visible rectangle go to the pool, rows entering get cells.
  std::vector<IndexPath> gone;
  for (auto& [ip, c] : visible_) {
    if (ip.section >= long(sections_.size()) || ip.row >= numberOfRowsInSection(ip.section) ||
        !rectForRowAtIndexPath(ip).intersects(visible))
      gone.push_back(ip);
  }
  for (auto& ip : gone) enqueue(ip);
  for (size_t s = 0; s < sections_.size(); ++s) {
    Section& sec = sections_[s];
    auto& rows = sec.rowY;
    // Finds the last row that starts at or above the top edge. With rows at 0, 44 and 88 and the
    // top at 50, upper_bound points at 88, so the loop starts at the row at 44, which is still
    // partly in view.
    auto first = std::upper_bound(rows.begin(), rows.end(), visible.minY());
    size_t start = first == rows.begin() ? 0 : size_t(first - rows.begin() - 1);
    for (size_t r = start; r < rows.size() && rows[r] < visible.maxY(); ++r) {
      IndexPath ip{long(s), long(r)};
      // The starting row can still end above the top edge, for instance when the whole section has
      // scrolled past.
      if (rows[r] + sec.rowH[r] <= visible.minY()) continue;
      if (!visible_.count(ip)) showCell(ip);
      else visible_[ip]->setFrame(Rect(0, rows[r], bounds().width(), sec.rowH[r]));
    }
    if (sec.headerView) {
      double y = sec.headerY;
      // Plain tables keep the section header pinned at the top while its rows scroll.
      if (style_ == TableViewStyle::plain && !rows.empty()) {
        // The furthest the header may go, where its lower edge meets the end of the last row. For
        // a header at 0, 22 high, with rows ending at 154, this is 132: scrolled to 50 it sits at
        // 50, scrolled to 140 it stays at 132 and slides out with the last row. The max below
        // keeps the range valid, as std::clamp requires.
        double end = rows.back() + sec.rowH.back() - sec.headerH;
        y = std::clamp(visible.minY(), sec.headerY, std::max(sec.headerY, end));
      }
      sec.headerView->setFrame(Rect(0, y, bounds().width(), sec.headerH));
      if (sec.headerView->superview() != this) addSubview(sec.headerView);
      else bringSubviewToFront(sec.headerView.get());
    }
    if (sec.footerView) {
      double y = rows.empty() ? sec.headerY + sec.headerH : rows.back() + sec.rowH.back();
      sec.footerView->setFrame(Rect(0, y, bounds().width(), sec.footerH));
      if (sec.footerView->superview() != this) addSubview(sec.footerView);
    }
  }
}

// A path outside the loaded sections gives an empty rectangle; scrolling to a row uses that to
// detect a bad path.
Rect TableView::rectForRowAtIndexPath(IndexPath ip) const {
  if (ip.section < 0 || ip.section >= long(sections_.size())) return Rect();
  const Section& s = sections_[size_t(ip.section)];
  if (ip.row < 0 || ip.row >= long(s.rowY.size())) return Rect();
  return Rect(0, s.rowY[size_t(ip.row)], bounds().width(), s.rowH[size_t(ip.row)]);
}

Rect TableView::rectForHeaderInSection(long sIdx) const {
  if (sIdx < 0 || sIdx >= long(sections_.size())) return Rect();
  const Section& s = sections_[size_t(sIdx)];
  return Rect(0, s.headerY, bounds().width(), s.headerH);
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point p) const {
  for (size_t s = 0; s < sections_.size(); ++s)
    for (size_t r = 0; r < sections_[s].rowY.size(); ++r) {
      double y = sections_[s].rowY[r], h = sections_[s].rowH[r];
      // Rows include their top edge but not their bottom one, so a point on the border of two rows
      // belongs to the lower row only. Points on headers, footers or gaps match no row unless a
      // row's span covers them.
      if (p.y >= y && p.y < y + h && p.x >= 0 && p.x < bounds().width()) return IndexPath{long(s), long(r)};
    }
  return std::nullopt;
}

// Compares addresses only and does not read through the pointer. A cell that is not on display has
// no path.
std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell* c) const {
  for (auto& [ip, cell] : visible_)
    if (cell.get() == c) return ip;
  return std::nullopt;
}

TableViewCell* TableView::cellForRowAtIndexPath(IndexPath ip) const {
  auto it = visible_.find(ip);
  return it == visible_.end() ? nullptr : it->second.get();
}

std::vector<TableViewCell*> TableView::visibleCells() const {
  std::vector<TableViewCell*> out;
  for (auto& [ip, c] : visible_) out.push_back(c.get());
  return out;
}

// The map is ordered by path, so the result runs by section and then by row.
std::vector<IndexPath> TableView::indexPathsForVisibleRows() const {
  std::vector<IndexPath> out;
  for (auto& [ip, c] : visible_) out.push_back(ip);
  return out;
}

void TableView::scrollToRowAtIndexPath_atScrollPosition_animated(IndexPath ip, TableViewScrollPosition p,
                                                                 bool animated) {
  Rect r = rectForRowAtIndexPath(ip);
  if (r.isEmpty()) return;
  double y = r.y();
  // For a row from 440 to 484 in a table 400 high, top gives an offset of 440, middle 462 - 200 =
  // 262 and bottom 84. The clamp below then keeps it within the scroll limits.
  if (p == TableViewScrollPosition::middle) y = r.midY() - bounds().height() / 2;
  if (p == TableViewScrollPosition::bottom) y = r.maxY() - bounds().height();
  if (p == TableViewScrollPosition::none) {
    scrollRectToVisible_animated(r, animated);
    return;
  }
  Point lo = minimumContentOffset(), hi = maximumContentOffset();
  setContentOffset_animated({contentOffset().x, std::clamp(y, lo.y, hi.y)}, animated);
  layoutSubviews();
}

// Records the path even when the row has no cell; showCell applies the selection once the row
// comes into view.
void TableView::selectRowAtIndexPath_animated_scrollPosition(IndexPath ip, bool animated, TableViewScrollPosition p) {
  if (ip.row >= numberOfRowsInSection(ip.section)) return;
  if (!allowsMultipleSelection) {
    for (auto& old : selected_)
      if (auto* c = cellForRowAtIndexPath(old)) c->setSelected_animated(false, animated);
    selected_.clear();
  }
  if (std::find(selected_.begin(), selected_.end(), ip) == selected_.end()) selected_.push_back(ip);
  if (auto* c = cellForRowAtIndexPath(ip)) c->setSelected_animated(true, animated);
  if (p != TableViewScrollPosition::none) scrollToRowAtIndexPath_atScrollPosition_animated(ip, p, animated);
}

void TableView::deselectRowAtIndexPath_animated(IndexPath ip, bool animated) {
  auto it = std::find(selected_.begin(), selected_.end(), ip);
  if (it == selected_.end()) return;
  selected_.erase(it);
  if (auto* c = cellForRowAtIndexPath(ip)) c->setSelected_animated(false, animated);
}

std::optional<IndexPath> TableView::indexPathForSelectedRow() const {
  if (selected_.empty()) return std::nullopt;
  return selected_.front();
}

// Runs a tap through the delegate. A showing delete button uses the tap up. In single selection,
// tapping the selected row again reports no deselection but does report a selection; in multiple
// selection it turns the row off.
void TableView::userSelectRow(IndexPath ip) {
  if (!allowsSelection || ip.row >= numberOfRowsInSection(ip.section)) return;
  auto keep = weak_from_this().lock();
  if (confirming_) {
    hideDeleteConfirmation();
    return;
  }
  // The delegate may name a different row, so everything after this works on target and not on ip.
  std::optional<IndexPath> target = tableDelegate ? tableDelegate->tableView_willSelectRowAtIndexPath(*this, ip) : ip;
  if (!target) return;
  if (allowsMultipleSelection && std::find(selected_.begin(), selected_.end(), *target) != selected_.end()) {
    deselectRowAtIndexPath_animated(*target, false);
    if (tableDelegate) tableDelegate->tableView_didDeselectRowAtIndexPath(*this, *target);
    return;
  }
  if (!allowsMultipleSelection) {
    // Iterates over a copy because deselecting erases from selected_, and the delegate may change
    // it as well.
    auto old = selected_;
    for (auto& o : old)
      if (o != *target) {
        deselectRowAtIndexPath_animated(o, false);
        if (tableDelegate) tableDelegate->tableView_didDeselectRowAtIndexPath(*this, o);
      }
  }
  selectRowAtIndexPath_animated_scrollPosition(*target, false, TableViewScrollPosition::none);
  if (tableDelegate) tableDelegate->tableView_didSelectRowAtIndexPath(*this, *target);
}

void TableView::touchesEnded_withEvent(const TouchSet& t, const Event& e) {
  if (t.empty()) return;
  if (confirming_) {
    // A tap anywhere in the table but on the button only hides it.
    hideDeleteConfirmation();
    return;
  }
  auto ip = indexPathForRowAtPoint(t.front()->locationInView(this));
  if (ip) userSelectRow(*ip);
}

// Only cells on display are updated here; showCell passes editing_ on to those that appear later.
void TableView::setEditing_animated(bool editing, bool animated) {
  editing_ = editing;
  hideDeleteConfirmation();
  for (auto& [ip, c] : visible_) c->setEditing_animated(editing, animated);
}

bool TableView::canSwipeToDeleteRow(IndexPath ip) {
  if (!dataSource || !dataSource->respondsToCommitEditingStyle()) return false;
  if (ip.row < 0 || ip.row >= numberOfRowsInSection(ip.section)) return false;
  if (!dataSource->tableView_canEditRowAtIndexPath(*this, ip)) return false;
  if (tableDelegate) {
    auto style = tableDelegate->tableView_editingStyleForRowAtIndexPath(*this, ip);
    // No answer from the delegate counts as the delete style; another style turns the swipe off
    // for this row.
    if (style && *style != TableViewCellEditingStyle::deleteStyle) return false;
  }
  return true;
}

// Accepts drags that are more horizontal than vertical, so (-20, 20) is left to scrolling. While a
// button shows, a horizontal drag either way is taken, as it has to hide that button; otherwise it
// must go left and start on a row that can be deleted.
bool TableView::takesRowSwipe(Point start, Point t) {
  if (editing_ || std::abs(t.x) <= std::abs(t.y)) return false;
  if (confirming_) return true;
  if (t.x >= 0) return false;
  auto ip = indexPathForRowAtPoint(start);
  return ip && canSwipeToDeleteRow(*ip);
}

// Puts the same test to both pans and gives them opposite answers, so that one drag does not both
// scroll and swipe. Other recognizers go straight to the base class.
bool TableView::gestureRecognizerShouldBegin(GestureRecognizer& g) {
  PanGestureRecognizer* pan = panGestureRecognizer();
  if (&g == pan || &g == rowSwipe_.get()) {
    auto& p = static_cast<PanGestureRecognizer&>(g);
    Point t = p.translationInView(this);
    Point now = p.locationInView(this);
    // The start is found by taking the translation off the present point: a finger at x 180 after
    // moving -20 began at 200. The row under the start counts, not the one the finger has reached.
    bool swipe = takesRowSwipe({now.x - t.x, now.y - t.y}, t);
    if (&g == rowSwipe_.get()) return swipe;
    if (swipe) return false;
  }
  return ScrollView::gestureRecognizerShouldBegin(g);
}

void TableView::handleRowSwipe(PanGestureRecognizer& g) {
  auto keep = weak_from_this().lock();
  Point t = g.translationInView(this);
  switch (g.state()) {
    case GestureRecognizerState::began: {
      Point now = g.locationInView(this);
      auto ip = indexPathForRowAtPoint({now.x - t.x, now.y - t.y});
      hideDeleteConfirmation();
      swipeRow_.reset();
      // swipeRow_ is set only if this drag really showed a button, so the end of a drag that
      // merely hid one has nothing to undo.
      if (t.x < 0 && ip && showDeleteConfirmationForRow(*ip)) swipeRow_ = ip;
      break;
    }
    case GestureRecognizerState::ended:
      // Ending at -20 takes the button back, while -30 or further left keeps it. The comparison
      // with confirming_ leaves alone a button that has since changed rows.
      if (swipeRow_ && confirming_ == swipeRow_ && t.x > -30) hideDeleteConfirmation();
      swipeRow_.reset();
      break;
    case GestureRecognizerState::cancelled:
      if (swipeRow_ && confirming_ == swipeRow_) hideDeleteConfirmation();
      swipeRow_.reset();
      break;
    default: break;
  }
}

void TableView::contentOffsetChanged() { hideDeleteConfirmation(); }

// Shows the button on a row that has a cell, first taking it from whichever row had it. Returns
// false, with a showing button left as it was, if the row cannot be deleted or is off the screen.
bool TableView::showDeleteConfirmationForRow(IndexPath ip) {
  if (!canSwipeToDeleteRow(ip)) return false;
  TableViewCell* cell = cellForRowAtIndexPath(ip);
  if (!cell) return false;
  hideDeleteConfirmation();
  std::string title = systemText("Delete");
  if (tableDelegate)
    if (auto t = tableDelegate->tableView_titleForDeleteConfirmationButtonForRowAtIndexPath(*this, ip)) title = *t;
  auto b = std::make_shared<Button>(Rect(0, 0, 80, cell->bounds().height()));
  b->setTitle_forState(title, ControlStateNormal);
  b->setTitleColor_forState(Color::whiteColor(), ControlStateNormal);
  b->setBackgroundColor(Color::red());
  // The table owns the cell and the cell owns the button, so a strong pointer in the button's
  // action would form a cycle and keep them alive.
  std::weak_ptr<View> weak = weak_from_this();
  b->addTarget_action_forControlEvents(
      nullptr,
      [weak, ip](Control&, unsigned) {
        if (auto self = std::static_pointer_cast<TableView>(weak.lock())) self->commitDeleteForRow(ip);
      },
      ControlEventTouchUpInside);
  Size s = b->sizeThatFits({0, 0});
  // A title measuring 62 wide gives 92 points; short titles get the minimum of 80.
  b->setFrame(Rect(0, 0, std::max(80.0, s.width + 30), cell->bounds().height()));
  cell->deleteButton_ = b;
  cell->addSubview(b);
  cell->setNeedsLayout();
  cell->layoutIfNeeded();
  confirming_ = ip;
  return true;
}

// Takes the button back and lets the cell's layout return its width to the content. confirming_ is
// cleared even if the row no longer has a cell.
void TableView::hideDeleteConfirmation() {
  if (!confirming_) return;
  if (TableViewCell* c = cellForRowAtIndexPath(*confirming_)) {
    if (c->deleteButton_) c->deleteButton_->removeFromSuperview();
    c->deleteButton_.reset();
    c->setNeedsLayout();
  }
  confirming_.reset();
}

// Removes no row itself: the data source has to change its data and have the table reload. The
// button is hidden first, while ip still names the row it was shown for.
void TableView::commitDeleteForRow(IndexPath ip) {
  auto keep = weak_from_this().lock();
  hideDeleteConfirmation();
  if (dataSource) dataSource->tableView_commitEditingStyle_forRowAtIndexPath(*this, TableViewCellEditingStyle::deleteStyle, ip);
}


}  // namespace platform::ui
