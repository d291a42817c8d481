// The collection view with a flow layout: items in lines, wrapped at the
// view's width (vertical scrolling) or height (horizontal), reusable cells.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/scroll_view.h"
#include "platform/ui/table_view.h"

namespace platform::ui {

class CollectionView;

// A reusable cell. CollectionView sets its frame and selection; layoutSubviews stretches the
// content view and both backgrounds over the whole cell.
class CollectionViewCell : public View {
 public:
  CollectionViewCell();
  View* contentView() const { return contentView_.get(); }
  const std::string& reuseIdentifier() const { return reuseIdentifier_; }
  bool isSelected() const { return selected_; }
  // An override must call this one, since isSelected and the selected background depend on the
  // flag.
  virtual void setSelected(bool s) { selected_ = s; }
  // Called when a cell is taken from the pool, not when it is made: the place to clear what the
  // former item left behind.
  virtual void prepareForReuse() {}
  std::shared_ptr<View> backgroundView, selectedBackgroundView;
  void layoutSubviews() override;

 private:
  // Lets the view stamp reuseIdentifier_ on cells it makes; there is no public setter.
  friend class CollectionView;
  std::shared_ptr<View> contentView_;
  std::string reuseIdentifier_;
  bool selected_ = false;
};

using CollectionViewCellPtr = std::shared_ptr<CollectionViewCell>;

enum class CollectionViewScrollDirection { vertical, horizontal };

struct CollectionViewFlowLayout {
  Size itemSize{50, 50};
  // The gap between lines along the scrolling axis; minimumInteritemSpacing is the gap between
  // neighbours within a line.
  double minimumLineSpacing = 10;
  double minimumInteritemSpacing = 10;
  EdgeInsets sectionInset;
  // Space kept before and after each section's items. Only the size along the scrolling axis
  // counts: the height when scrolling vertically, the width when horizontally.
  Size headerReferenceSize, footerReferenceSize;
  CollectionViewScrollDirection scrollDirection = CollectionViewScrollDirection::vertical;
};

class CollectionViewDataSource {
 public:
  virtual ~CollectionViewDataSource() = default;
  virtual long numberOfSectionsInCollectionView(CollectionView& c) { return 1; }
  virtual long collectionView_numberOfItemsInSection(CollectionView& c, long section) = 0;
  // Called during layout for an item that comes into view. Null leaves its place empty.
  virtual CollectionViewCellPtr collectionView_cellForItemAtIndexPath(CollectionView& c,
                                                                     IndexPath ip) = 0;
};

class CollectionViewDelegate {
 public:
  virtual ~CollectionViewDelegate() = default;
  // No value means the layout's itemSize. Asked for every item on each reload, not just the
  // visible ones, so it should be quick.
  virtual std::optional<Size> collectionView_layout_sizeForItemAtIndexPath(CollectionView& c,
                                                                          IndexPath ip) {
    return std::nullopt;
  }
  // Asked before a tap changes the selection; false leaves it as it was and no further call
  // follows.
  virtual bool collectionView_shouldSelectItemAtIndexPath(CollectionView& c, IndexPath ip) {
    return true;
  }
  virtual void collectionView_didSelectItemAtIndexPath(CollectionView& c, IndexPath ip) {}
  virtual void collectionView_didDeselectItemAtIndexPath(CollectionView& c, IndexPath ip) {}
};

class CollectionView : public ScrollView {
 public:
  CollectionView(const Rect& frame, CollectionViewFlowLayout layout);
  // Changes made through this reference show after the next reloadData, which is what recomputes
  // the frames.
  CollectionViewFlowLayout& collectionViewLayout() { return layout_; }
  // Not owned.
  CollectionViewDataSource* dataSource = nullptr;
  CollectionViewDelegate* collectionDelegate = nullptr;
  bool allowsSelection = true;

  void registerClass_forCellWithReuseIdentifier(std::function<CollectionViewCellPtr()> make,
                                               const std::string& identifier);
  CollectionViewCellPtr dequeueReusableCellWithReuseIdentifier_forIndexPath(
      const std::string& identifier, IndexPath ip);
  void reloadData();
  // As of the last reload, not a fresh question to the data source.
  long numberOfSections() const { return long(frames_.size()); }
  long numberOfItemsInSection(long s) const;
  Rect frameForItemAtIndexPath(IndexPath ip) const;
  std::optional<IndexPath> indexPathForItemAtPoint(Point p) const;
  CollectionViewCell* cellForItemAtIndexPath(IndexPath ip) const;
  std::vector<CollectionViewCell*> visibleCells() const;
  void selectItemAtIndexPath(IndexPath ip);
  std::vector<IndexPath> indexPathsForSelectedItems() const { return selected_; }
  // What a tap on an item does.
  void userSelectItem(IndexPath ip);
  void layoutSubviews() override;
  void touchesEnded_withEvent(const TouchSet& t, const Event& e) override;
  // The empty overrides keep the inherited touch handling from running; a selection is made when
  // the touch ends.
  void touchesBegan_withEvent(const TouchSet& t, const Event& e) override {}
  void touchesMoved_withEvent(const TouchSet& t, const Event& e) override {}
  void touchesCancelled_withEvent(const TouchSet& t, const Event& e) override {}

 private:
  void computeLayout();
  CollectionViewFlowLayout layout_;
  // Item frames by section and then row, in content coordinates, rebuilt as a whole by
  // computeLayout.
  std::vector<std::vector<Rect>> frames_;
  // The cells now in the view by item. A cell is either here or in the pool, not in both.
  std::map<IndexPath, CollectionViewCellPtr> visible_;
  // Cells waiting for reuse, by reuse identifier.
  std::map<std::string, std::vector<CollectionViewCellPtr>> pool_;
  std::map<std::string, std::function<CollectionViewCellPtr()>> factories_;
  std::vector<IndexPath> selected_;
  // False until the first reload; the first layout pass uses it to load the data by itself.
  bool loaded_ = false;
};

}  // namespace platform::ui
