// What the pickers' screens share: the bar across the top (a title and the
// buttons that choose and cancel) and the grid of library tiles. Main
// thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/pickers/library_asset.h"
#include "platform/ui/scroll_view.h"

namespace platform::ui {

// Height of the bar: the status bar and a navigation bar.
constexpr double kPickerBarHeight = 64;

// A picker's top bar. An empty button title leaves that side empty.
class PickerBar : public View {
 public:
  PickerBar(double width, const std::string& title, const std::string& leftTitle, std::function<void()> left,
            const std::string& rightTitle, std::function<void()> right);
  Label* titleLabel() const { return title_.get(); }
  Button* leftButton() const { return left_.get(); }
  Button* rightButton() const { return right_.get(); }

 private:
  std::shared_ptr<Label> title_;
  std::shared_ptr<Button> left_, right_;
};

// One library item in a grid: its thumbnail, a video's duration, and a
// check mark while selected. A tap runs the grid's action with the index.
class LibraryTile : public Button {
 public:
  LibraryTile(const Rect& frame, const LibraryAsset& asset, size_t index);
  size_t index() const { return index_; }
  bool isChecked() const { return checked_; }
  void setChecked(bool on);

 private:
  size_t index_;
  bool checked_ = false;
  std::shared_ptr<View> shade_;
  std::shared_ptr<Label> badge_;
};

// The tiles of `assets` in rows of four in a scroll view of `frame`; a tap
// on a tile calls `tapped` with its index.
std::shared_ptr<ScrollView> makeLibraryGrid(const Rect& frame, const std::vector<LibraryAssetPtr>& assets,
                                            std::function<void(size_t)> tapped,
                                            std::vector<std::shared_ptr<LibraryTile>>* tiles);

}  // namespace platform::ui
