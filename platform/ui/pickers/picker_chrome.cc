/*
 * Builds the parts the picker screens are assembled from: a top bar with up to two buttons, and a
 * scrolling grid of library tiles. Both report taps through callbacks passed in by the screen, and
 * an empty callback is ignored. The tiles only display a selection; which items are chosen is left
 * to the code that receives the index and calls setChecked.
 */
#include "platform/ui/pickers/picker_chrome.h"

#include <cmath>
#include <cstdio>

#include "platform/ui/color.h"
#include "platform/ui/image_view.h"
#include "platform/ui/window.h"

namespace platform::ui {

namespace {

const Color kTint = Color::rgb255(0, 122, 255);

std::shared_ptr<Button> barButton(const std::string& title, std::function<void()> action, bool bold) {
  auto b = Button::buttonWithType(ButtonType::system);
  b->setTitle_forState(title, ControlStateNormal);
  b->setTitleColor_forState(kTint, ControlStateNormal);
  b->setTitleColor_forState(Color::rgb255(170, 170, 170), ControlStateDisabled);
  b->titleLabel()->setFont(bold ? Font::boldSystemFontOfSize(17) : Font::systemFontOfSize(17));
  // The callback is moved into the button's action and lives as long as that action does, so
  // whatever it captures must stay valid for that time.
  b->addTarget_action_forControlEvents(
      nullptr, [action = std::move(action)](Control&, unsigned) { if (action) action(); },
      ControlEventTouchUpInside);
  return b;
}

// Rounds to whole seconds first, then splits: 75.6 becomes 76 and reads "1:16". Minutes are not
// carried into hours, so 3725 reads "62:05".
std::string durationText(double seconds) {
  int s = int(std::lround(seconds));
  char buf[16];
  std::snprintf(buf, sizeof buf, "%d:%02d", s / 60, s % 60);
  return buf;
}

}  // namespace

PickerBar::PickerBar(double width, const std::string& title, const std::string& leftTitle,
                     std::function<void()> left, const std::string& rightTitle, std::function<void()> right)
    : View(Rect{0, 0, width, kPickerBarHeight}) {
  setBackgroundColor(Color::white(0.97));
  // The separator lies inside the bar's own height, along its last half point.
  auto line = std::make_shared<View>(Rect{0, kPickerBarHeight - 0.5, width, 0.5});
  line->setBackgroundColor(Color::white(0.70));
  addSubview(line);
  // The 90 points kept free on each side match a button's 8-point margin plus its 82-point width,
  // so title and buttons do not overlap. Starting at 20 with a height of 44 ends exactly at
  // kPickerBarHeight.
  title_ = std::make_shared<Label>(Rect{90, 20, width - 180, 44});
  title_->setText(title);
  title_->setFont(Font::boldSystemFontOfSize(17));
  title_->setTextAlignment(TextAlignment::center);
  addSubview(title_);
  // With an empty title no button is made and leftButton() returns null, so callers must check it;
  // the right side works the same way.
  if (!leftTitle.empty()) {
    left_ = barButton(leftTitle, std::move(left), false);
    left_->setFrame(Rect{8, 20, 82, 44});
    addSubview(left_);
  }
  if (!rightTitle.empty()) {
    right_ = barButton(rightTitle, std::move(right), true);
    right_->setFrame(Rect{width - 90, 20, 82, 44});
    addSubview(right_);
  }
}

LibraryTile::LibraryTile(const Rect& frame, const LibraryAsset& asset, size_t index) : Button(frame), index_(index) {
  setTag(int(index));
  setClipsToBounds(true);
  setBackgroundColor(Color::white(0.85));
  // Thumbnails are made at scale 1, so the tile's size in points is turned into pixels here: 77
  // points on a screen of scale 2 asks for 154.
  int side = int(std::lround(std::max(frame.width(), frame.height()) * Screen::scale()));
  auto picture = std::make_shared<ImageView>(Rect{0, 0, frame.width(), frame.height()});
  // The minimum of 1 matters because thumbnail() returns the whole uncropped picture for a side of
  // 0. The decoding happens right here, so building a tile costs one decode.
  picture->setImage(asset.thumbnail(std::max(side, 1)));
  // The subviews take no touches, so a tap anywhere on them lands on the tile itself.
  picture->setUserInteractionEnabled(false);
  addSubview(picture);
  if (asset.isVideo()) {
    auto strip = std::make_shared<Label>(Rect{0, frame.height() - 18, frame.width(), 18});
    strip->setBackgroundColor(Color::rgba(0, 0, 0, 0.55));
    strip->setTextColor(Color::whiteColor());
    strip->setFont(Font::systemFontOfSize(11));
    strip->setTextAlignment(TextAlignment::right);
    strip->setText("▶ " + durationText(asset.duration()) + " ");
    strip->setUserInteractionEnabled(false);
    addSubview(strip);
  }
  // Order of adding is order of drawing: the shade covers the picture and the duration strip, and
  // the badge, added last, stays bright above the shade.
  shade_ = std::make_shared<View>(Rect{0, 0, frame.width(), frame.height()});
  shade_->setBackgroundColor(Color::rgba(1, 1, 1, 0.3));
  shade_->setUserInteractionEnabled(false);
  shade_->setHidden(true);
  addSubview(shade_);
  badge_ = std::make_shared<Label>(Rect{frame.width() - 27, 4, 23, 23});
  badge_->setBackgroundColor(kTint);
  // Half of the 23-point side, which makes the badge a circle.
  badge_->layer().cornerRadius = 11.5;
  badge_->layer().borderWidth = 1.5;
  badge_->layer().borderColor = Color::whiteColor();
  badge_->setTextColor(Color::whiteColor());
  badge_->setFont(Font::boldSystemFontOfSize(14));
  badge_->setTextAlignment(TextAlignment::center);
  badge_->setText("✓");
  badge_->setUserInteractionEnabled(false);
  badge_->setHidden(true);
  addSubview(badge_);
}

void LibraryTile::setChecked(bool on) {
  checked_ = on;
  shade_->setHidden(!on);
  badge_->setHidden(!on);
}

std::shared_ptr<ScrollView> makeLibraryGrid(const Rect& frame, const std::vector<LibraryAssetPtr>& assets,
                                            std::function<void(size_t)> tapped,
                                            std::vector<std::shared_ptr<LibraryTile>>* tiles) {
  auto grid = std::make_shared<ScrollView>(frame);
  grid->setBackgroundColor(Color::whiteColor());
  constexpr double kGap = 2;
  // Four columns need five gaps. A width of 320 gives (320 - 10) / 4 = 77.5, floored to 77, and
  // the 2 points left over stay at the right edge.
  const double side = std::floor((frame.width() - 5 * kGap) / 4);
  for (size_t i = 0; i < assets.size(); ++i) {
    // With a side of 77 the step is 79, so item 5 is in column 1 of row 1, at (81, 81).
    Rect r{kGap + double(i % 4) * (side + kGap), kGap + double(i / 4) * (side + kGap), side, side};
    auto tile = std::make_shared<LibraryTile>(r, *assets[i], i);
    tile->addTarget_action_forControlEvents(
        nullptr, [tapped, i](Control&, unsigned) { if (tapped) tapped(i); }, ControlEventTouchUpInside);
    grid->addSubview(tile);
    // Tiles are appended in item order and the vector is not cleared, so it must start empty for
    // its positions to match the indexes.
    if (tiles) tiles->push_back(tile);
  }
  // Rounds up to whole rows: 5 items make 2 rows, and a content height of 2 + 2 * 79 = 160 with a
  // side of 77.
  size_t rows = (assets.size() + 3) / 4;
  grid->setContentSize(Size{frame.width(), kGap + double(rows) * (side + kGap)});
  if (assets.empty()) {
    auto none = std::make_shared<Label>(Rect{20, 40, frame.width() - 40, 40});
    none->setText("No Photos or Videos");
    none->setTextColor(Color::white(0.45));
    none->setTextAlignment(TextAlignment::center);
    grid->addSubview(none);
  }
  return grid;
}

}  // namespace platform::ui
