/*
 * Checks how image names resolve to files in the map bundle and how stretched views, buttons and
 * the callout bubble get their sizes from images, rectangles and texts. Lookups depend on the main
 * bundle path and the screen scale, both global, so the tests set what they need and TearDown
 * restores them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "map/sdk/src/view/KMKBundle.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/text_layout.h"
#include "platform/ui/window.h"

using platform::ui::Rect;

namespace {

class KitBundleTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // One test points the main bundle path at a directory without the map bundle; left in place,
    // that would make later image lookups fail.
    platform::foundation::Bundle::setMainBundlePath("");
    platform::ui::Screen::useDeviceProfile();
  }
  std::shared_ptr<PaopaoButton> bubble() {
    return PaopaoButton::
        initWithLeftImage_highlightedLeftImage_leftStretchRect_andRightImage_highlightedRightImage_rightStretchRect(
            "icon_paopao_middle_left", "icon_paopao_middle_left_highlighted", Rect(10, 16, 0, 0), "icon_paopao_middle_right", "icon_paopao_middle_right_highlighted",
            Rect(10, 16, 0, 0));
  }
};

TEST_F(KitBundleTest, DoubleResolutionPathsOnRetinaScreens) {
  platform::ui::Screen::setScale(2);
  auto path = MapBundleImagePath("pin_red");
  ASSERT_TRUE(path);
  EXPECT_TRUE(path->ends_with("/mapapi.bundle/images/pin_red@2x.png")) << *path;
  EXPECT_TRUE(std::filesystem::exists(*path));
  auto image = BundleUtil::getImageSource("pin_red");
  ASSERT_TRUE(image);
  // The scale is read at each lookup, so the same name now resolves to the plain file instead of
  // the @2x one.
  platform::ui::Screen::setScale(1);
  EXPECT_TRUE(MapBundleImagePath("pin_red")->ends_with("/mapapi.bundle/images/pin_red.png"));
  EXPECT_EQ(BundleUtil::getMyBundlePath("icon_compass"), MapBundleImagePath("icon_compass"));
  // An empty name gives no result, not the path of the bundle itself.
  EXPECT_FALSE(MapBundlePath(""));
  EXPECT_FALSE(StretchImageUtil::getStretchImage_stretchPoint("", {1, 1}));
}

TEST_F(KitBundleTest, MissingBundleGivesNoPathsAndNoImages) {
  auto dir = std::filesystem::temp_directory_path() / "kestu_no_kit_bundle";
  // Succeeds as well when the directory is left over from an earlier run.
  std::filesystem::create_directories(dir);
  platform::foundation::Bundle::setMainBundlePath(dir.string());
  EXPECT_FALSE(MapBundlePath("images/pin_red.png"));
  EXPECT_FALSE(MapBundleImagePath("pin_red"));
  EXPECT_FALSE(BundleUtil::getImageSource("pin_red"));
  auto view = StretchImageUtil::getStretchImageViewWithImageName_highlightedImageName_stretchByRect(
      "pin_red", "", Rect(5, 5, 40, 0));
  // A view comes back even without its image, and it still takes the rectangle's width.
  EXPECT_FALSE(view->image());
  EXPECT_EQ(view->frame().size.width, 40);
}

TEST_F(KitBundleTest, StretchedViewsAndButtonsTakeTheRectangleSize) {
  platform::ui::Screen::setScale(1);
  auto view = StretchImageUtil::getStretchImageViewWithImageName_highlightedImageName_stretchByRect(
      "icon_paopao_middle_left", "icon_paopao_middle_left_highlighted", Rect(10, 16, 120, 0));
  ASSERT_TRUE(view->image());
  EXPECT_TRUE(view->highlightedImage());
  EXPECT_EQ(view->frame().size.width, 120);
  // A zero in the rectangle leaves that dimension open: the width is the given 120, the height
  // comes out as 41. The button below has it the other way round, with its width open.
  EXPECT_EQ(view->frame().size.height, 41);
  auto button = StretchImageUtil::getStretchButtonWithImageName_highlightedImageName_disabledImageName_stretchByRect(
      "", "icon_paopao_middle_right_highlighted", "", Rect(10, 16, 0, 50));
  EXPECT_EQ(button->frame().size.width, 30);
  EXPECT_EQ(button->frame().size.height, 50);
}

TEST_F(KitBundleTest, BubbleWidthsFollowTheTexts) {
  platform::ui::Screen::setScale(2);
  auto b = bubble();
  b->setText_andDetailText("天安门", std::nullopt);
  // A short text gets the minimum width, split evenly: 43 + 43 = 86.
  EXPECT_EQ(b->frame().size.width, 86);
  EXPECT_EQ(b->leftImage()->frame().size.width, 43);
  EXPECT_EQ(b->rightImage()->frame().size.width, 43);
  EXPECT_EQ(b->frame().size.height, 41);
  EXPECT_TRUE(b->detailLabel()->isHidden());
  platform::ui::TextStyle style;
  style.font = platform::ui::Font::systemFontOfSize(15);
  double th = platform::ui::measureText("天安门", style).height;
  // A lone title is centred in the height, rounded down: a text 18 high would start at floor(11.5)
  // = 11.
  EXPECT_EQ(b->label()->frame().origin.y, std::floor((41 - th) / 2));

  std::string longText(120, 'W');
  b->setText_andDetailText(longText, std::string("detail"));
  // The long text runs into the maximum of 300, which leaves the label 290 after an inset of 5 on
  // each side.
  EXPECT_EQ(b->frame().size.width, 300);
  EXPECT_EQ(b->label()->frame().size.width, 290);
  EXPECT_FALSE(b->detailLabel()->isHidden());
  EXPECT_EQ(b->detailLabel()->frame().origin.y, b->label()->frame().origin.y + b->label()->frame().size.height);

  b->adjustPaopaoForWidth_withLeftOffset(101, 7);
  // An odd width gives its spare point to the right half, 50 + 51 = 101, so the halves meet
  // without a gap. The labels start at the offset plus their inset, 7 + 5 = 12.
  EXPECT_EQ(b->leftImage()->frame().size.width, 50);
  EXPECT_EQ(b->rightImage()->frame().origin.x, 50);
  EXPECT_EQ(b->rightImage()->frame().size.width, 51);
  EXPECT_EQ(b->label()->frame().origin.x, 12);
  EXPECT_EQ(b->detailLabel()->frame().origin.x, 12);

  b->setHighlighted(true);
  EXPECT_TRUE(b->leftImage()->isHighlighted());
  EXPECT_TRUE(b->rightImage()->isHighlighted());
}

}  // namespace
