/*
 * Lays out items from a data source in wrapped lines and keeps cells just for those in view.
 * reloadData recomputes the item frames, then layoutSubviews compares them with the visible
 * bounds, returns cells that left to a pool by identifier and asks the data source for the missing
 * ones, which normally dequeues from that pool. Selection is kept as index paths apart from the
 * cells, so it survives their reuse. Frames change only in reloadData, so changed data or layout
 * settings need that call.
 */
#include "platform/ui/collection_view.h"

#include <algorithm>
#include "platform/foundation/thread_check.h"

namespace platform::ui {

CollectionViewCell::CollectionViewCell() {
  contentView_ = std::make_shared<View>();
  addSubview(contentView_);
}

void CollectionViewCell::layoutSubviews() {
  contentView_->setFrame(bounds());
  // The background goes to the very back, below the content view and the selected background.
  if (backgroundView) {
    backgroundView->setFrame(bounds());
    if (backgroundView->superview() != this) insertSubview_atIndex(backgroundView, 0);
  }
  // Attached while the cell is selected and taken off otherwise, directly below the content so
  // that it covers the plain background but not the content.
  if (selectedBackgroundView) {
    selectedBackgroundView->setFrame(bounds());
    if (selected_ && selectedBackgroundView->superview() != this)
      insertSubview_belowSubview(selectedBackgroundView, contentView_.get());
    if (!selected_ && selectedBackgroundView->superview() == this) selectedBackgroundView->removeFromSuperview();
  }
}

CollectionView::CollectionView(const Rect& frame, CollectionViewFlowLayout layout)
    : ScrollView(frame), layout_(layout) {
  setBackgroundColor(Color::black());
}

void CollectionView::registerClass_forCellWithReuseIdentifier(std::function<CollectionViewCellPtr()> make,
                                                              const std::string& id) {
  factories_[id] = std::move(make);
}

// Takes a pooled cell if there is one, otherwise makes one with the registered function. Gives
// null when nothing usable is registered for the identifier.
CollectionViewCellPtr CollectionView::dequeueReusableCellWithReuseIdentifier_forIndexPath(const std::string& id,
                                                                                          IndexPath) {
  auto& p = pool_[id];
  if (!p.empty()) {
    auto c = p.back();
    p.pop_back();
    // A pooled cell may still carry the selection of its former item. It is cleared before
    // prepareForReuse, so an override sees an unselected cell.
    c->setSelected(false);
    c->prepareForReuse();
    return c;
  }
  auto f = factories_.find(id);
  if (f == factories_.end() || !f->second) return nullptr;
  auto c = f->second();
  // The identifier decides which pool the cell returns to; a cell without one is dropped when it
  // leaves the view.
  if (c) c->reuseIdentifier_ = id;
  return c;
}

// Counts from the last layout, and 0 for a section that does not exist, which lets callers use it
// as a range check.
long CollectionView::numberOfItemsInSection(long s) const {
  return s >= 0 && s < long(frames_.size()) ? long(frames_[size_t(s)].size()) : 0;
}

// Places all items, seen or not, in content coordinates. "pos" runs along the scrolling axis and
// "cross" along the line, so one loop serves both directions.
void CollectionView::computeLayout() {
  frames_.clear();
  bool vertical = layout_.scrollDirection == CollectionViewScrollDirection::vertical;
  double extent = vertical ? bounds().width() : bounds().height();
  double pos = 0;  // along the scrolling axis
  double cross = 0;
  if (dataSource) {
    // Negative counts from the data source are taken as zero.
    long n = std::max(0L, dataSource->numberOfSectionsInCollectionView(*this));
    for (long s = 0; s < n; ++s) {
      const EdgeInsets& in = layout_.sectionInset;
      pos += vertical ? layout_.headerReferenceSize.height + in.top : layout_.headerReferenceSize.width + in.left;
      double lead = vertical ? in.left : in.top;
      double trail = vertical ? in.right : in.bottom;
      cross = lead;
      double lineMax = 0;
      std::vector<Rect> items;
      long count = std::max(0L, dataSource->collectionView_numberOfItemsInSection(*this, s));
      for (long i = 0; i < count; ++i) {
        Size sz = layout_.itemSize;
        if (collectionDelegate)
          if (auto o = collectionDelegate->collectionView_layout_sizeForItemAtIndexPath(*this, {s, i})) sz = *o;
        double along = vertical ? sz.height : sz.width, across = vertical ? sz.width : sz.height;
        if (cross > lead && cross + across > extent - trail + 1e-9) {
          pos += lineMax + layout_.minimumLineSpacing;
          cross = lead;
          lineMax = 0;
        }
        items.push_back(vertical ? Rect(cross, pos, sz.width, sz.height) : Rect(pos, cross, sz.width, sz.height));
        cross += across + layout_.minimumInteritemSpacing;
        lineMax = std::max(lineMax, along);
      }
      // Closes the last line, which gets no line spacing after it. An empty section still takes up
      // its insets, header and footer.
      pos += lineMax + (vertical ? in.bottom + layout_.footerReferenceSize.height
                                 : in.right + layout_.footerReferenceSize.width);
      frames_.push_back(std::move(items));
    }
  }
  setContentSize(vertical ? Size{bounds().width(), pos} : Size{pos, bounds().height()});
}

void CollectionView::reloadData() {
  FQ_DCHECK_MAIN_THREAD();
  // Holds the view alive in case a data source or delegate call below releases the last other
  // reference.
  auto keep = weak_from_this().lock();
  // Set before layoutSubviews is called below, which would otherwise call reloadData again without
  // end.
  loaded_ = true;
  for (auto& [ip, c] : visible_) {
    c->removeFromSuperview();
    if (!c->reuseIdentifier().empty()) pool_[c->reuseIdentifier()].push_back(c);
  }
  visible_.clear();
  computeLayout();
  // Drops selected items that no longer exist. The section count is 0 for a section that is gone,
  // so its items go too.
  selected_.erase(std::remove_if(selected_.begin(), selected_.end(),
                                 [&](const IndexPath& ip) { return ip.row >= numberOfItemsInSection(ip.section); }),
                  selected_.end());
  layoutSubviews();
}

void CollectionView::layoutSubviews() {
  if (!loaded_) {
    reloadData();
    return;
  }
  Rect vis = bounds();
  // Collected first and removed afterwards, because erasing from the map inside the loop would
  // invalidate its iterator. Cells go back to the pool before new ones are asked for, so the same
  // pass can reuse them.
  std::vector<IndexPath> gone;
  for (auto& [ip, c] : visible_)
    if (!frameForItemAtIndexPath(ip).intersects(vis)) gone.push_back(ip);
  for (auto& ip : gone) {
    auto c = visible_[ip];
    visible_.erase(ip);
    c->removeFromSuperview();
    if (!c->reuseIdentifier().empty()) pool_[c->reuseIdentifier()].push_back(c);
  }
  for (size_t s = 0; s < frames_.size(); ++s)
    for (size_t i = 0; i < frames_[s].size(); ++i) {
      IndexPath ip{long(s), long(i)};
      if (!frames_[s][i].intersects(vis) || visible_.count(ip) || !dataSource) continue;
      auto cell = dataSource->collectionView_cellForItemAtIndexPath(*this, ip);
      // The place stays empty, and the data source is asked again at the next layout while the
      // item is in view.
      if (!cell) continue;
      cell->setFrame(frames_[s][i]);
      // Dequeuing cleared the flag, so it is restored from the list of selected items.
      cell->setSelected(std::find(selected_.begin(), selected_.end(), ip) != selected_.end());
      visible_[ip] = cell;
      addSubview(cell);
    }
}

Rect CollectionView::frameForItemAtIndexPath(IndexPath ip) const {
  if (ip.section < 0 || ip.section >= long(frames_.size())) return Rect();
  auto& items = frames_[size_t(ip.section)];
  return ip.row >= 0 && ip.row < long(items.size()) ? items[size_t(ip.row)] : Rect();
}

// Gives no value for a point in the spacing or the insets. If frames overlap, the item earliest in
// section and row order wins.
std::optional<IndexPath> CollectionView::indexPathForItemAtPoint(Point p) const {
  for (size_t s = 0; s < frames_.size(); ++s)
    for (size_t i = 0; i < frames_[s].size(); ++i)
      if (frames_[s][i].contains(p)) return IndexPath{long(s), long(i)};
  return std::nullopt;
}

// Null for an item without a cell at the moment, such as one scrolled out of view.
CollectionViewCell* CollectionView::cellForItemAtIndexPath(IndexPath ip) const {
  auto it = visible_.find(ip);
  return it == visible_.end() ? nullptr : it->second.get();
}

std::vector<CollectionViewCell*> CollectionView::visibleCells() const {
  std::vector<CollectionViewCell*> out;
  for (auto& [ip, c] : visible_) out.push_back(c.get());
  return out;
}

// Makes this the single selected item without asking or telling the delegate. An item out of view
// is just remembered, and its cell is marked when layoutSubviews creates it.
void CollectionView::selectItemAtIndexPath(IndexPath ip) {
  for (auto& o : selected_)
    if (auto* c = cellForItemAtIndexPath(o)) c->setSelected(false);
  selected_ = {ip};
  if (auto* c = cellForItemAtIndexPath(ip)) c->setSelected(true);
}

void CollectionView::userSelectItem(IndexPath ip) {
  if (!allowsSelection || ip.row >= numberOfItemsInSection(ip.section)) return;
  // The delegate calls below may release the view.
  auto keep = weak_from_this().lock();
  if (collectionDelegate && !collectionDelegate->collectionView_shouldSelectItemAtIndexPath(*this, ip)) return;
  // Copied before the selection is replaced, so the items that lost it can be reported. Tapping
  // the selected item again reports no deselection but does report a selection.
  auto old = selected_;
  selectItemAtIndexPath(ip);
  // The delegate is checked again before each call, since an earlier call may have cleared it.
  for (auto& o : old)
    if (o != ip && collectionDelegate) collectionDelegate->collectionView_didDeselectItemAtIndexPath(*this, o);
  if (collectionDelegate) collectionDelegate->collectionView_didSelectItemAtIndexPath(*this, ip);
}

void CollectionView::touchesEnded_withEvent(const TouchSet& t, const Event&) {
  if (t.empty()) return;
  if (auto ip = indexPathForItemAtPoint(t.front()->locationInView(this))) userSelectItem(*ip);
}

}  // namespace platform::ui
