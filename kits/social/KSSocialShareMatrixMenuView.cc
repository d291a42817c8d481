/*
 * Builds the paged button grid once and then only moves its parts. The factories store the
 * platform keys and call build(), which creates the subviews with empty frames and a tag each;
 * frames() later finds them by tag and works out the geometry from the bounds and the number of
 * keys. The phone sheet and the pad panel size themselves in layoutSubviews(), whereas the pop-up
 * content is sized by its factory. Button taps leave through the weakly held delegate, and
 * scrolling only updates the page dots. The order of supportPlatforms must stay as it was at
 * build(), because tags, positions and taps all use the index.
 */
#include "kits/social/KSSocialShareMatrixMenuView.h"

#include <algorithm>
#include <cmath>

#include "kits/social/KSSocialConfig.h"
#include "kits/social/KSSocialUtility.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"

namespace ui = platform::ui;
using platform::foundation::Value;

namespace {
constexpr double kRowHeight = 78;
constexpr size_t kPerPage = 12;

ui::ImagePtr bundleImage(const std::string& name) { return KSSocialMenuImage(name); }
ui::ImagePtr stretched(const std::string& name, ui::EdgeInsets caps) { return KSSocialMenuStretchedImage(name, caps); }
ui::Color grey(int n, double a = 1) { return ui::Color::white(n / 255.0, a); }

// Goes by the status bar, not by the view's shape; an orientation that is neither of the two
// landscapes counts as upright.
bool landscapeBar() {
  auto o = ui::Application::sharedApplication().statusBarOrientation();
  return o == ui::InterfaceOrientation::landscapeLeft || o == ui::InterfaceOrientation::landscapeRight;
}

std::shared_ptr<ui::View> filled(const std::string& name, int tag) { return KSSocialMenuFilledView(name, tag); }
}  // namespace

// Adds rows until the keys fit or the cap is reached. With 4 columns and a cap of 3, 9 keys give 3
// rows, 20 keys also give 3 because the rest go to further pages, and 0 keys still give 1.
int KSSocialShareMatrixMenuView::rowsFor(size_t n, int columns, int cap) {
  int r = 1;
  while (n > static_cast<size_t>(columns * r) && r < cap) ++r;
  return r;
}

std::shared_ptr<KSSocialShareMatrixMenuView> KSSocialShareMatrixMenuView::initWithSupportPlatforms(
    std::vector<std::string> platforms) {
  auto v = std::shared_ptr<KSSocialShareMatrixMenuView>(new KSSocialShareMatrixMenuView(Kind::phone));
  v->supportPlatforms = std::move(platforms);
  // build() can't run in the constructor: it reads supportPlatforms, and weak_from_this() yields
  // an empty pointer until a shared_ptr owns the view.
  v->build();
  return v;
}

std::shared_ptr<KSSocialShareMatrixMenuView_iPad_Layer> KSSocialShareMatrixMenuView_iPad_Layer::initWithSupportPlatforms(
    std::vector<std::string> platforms) {
  auto v = std::shared_ptr<KSSocialShareMatrixMenuView_iPad_Layer>(new KSSocialShareMatrixMenuView_iPad_Layer());
  v->supportPlatforms = std::move(platforms);
  v->build();
  return v;
}

std::shared_ptr<KSSocialShareMatrixMenuView_iPad_Direct>
KSSocialShareMatrixMenuView_iPad_Direct::initWithSupportPlatforms(std::vector<std::string> platforms) {
  auto v = std::shared_ptr<KSSocialShareMatrixMenuView_iPad_Direct>(new KSSocialShareMatrixMenuView_iPad_Direct());
  v->supportPlatforms = std::move(platforms);
  v->build();
  // This kind's layoutSubviews() does not size it, so the frame is set here, before the layout
  // below reads the bounds. Five keys take two rows: 78·2 + 63 = 219 points high.
  v->setFrame({0, 0, 320, v->padHeight()});
  // Both branches give four columns here, since setHorizontalFrame() asks for the sideways grid
  // only on the phone.
  if (landscapeBar())
    v->setHorizontalFrame();
  else
    v->setVerticalFrame();
  return v;
}

KSSocialShareMatrixMenuView::~KSSocialShareMatrixMenuView() {
  // The scroll view was given a plain pointer to this object in build(); clearing it stops
  // callbacks into a destroyed menu if the scroll view lives longer.
  if (auto* scroll = viewWithTagAs<ui::ScrollView>(kScroll)) scroll->delegate = nullptr;
}

// Every part that frames() looks up for a kind must be created and tagged here for that same kind,
// because the lookups there are used without a null check.
void KSSocialShareMatrixMenuView::build() {
  const long s = KSSocialMenuStyle();
  // Styles 1 and 2 share the dark colours; style 2 also switches the platform icons to their
  // "_night" pictures.
  const bool dark = s == 1 || s == 2;
  const bool phone = kind_ == Kind::phone;
  setBackgroundColor(ui::Color::clear());
  // The button actions capture this weak pointer. A strong one would form a cycle, as the view
  // owns the buttons and the buttons own their actions.
  std::weak_ptr<ui::View> weak = weak_from_this();
  auto panel = std::make_shared<ui::View>(ui::Rect());
  panel->setTag(kPanel);
  ui::Color nameColour = grey(60);
  std::string suffix = s == 2 ? "_night" : "";
  if (phone) {
    addSubview(filled("sharemenu/KSSocialShareMenuSide.png", kStrip));
    panel->setBackgroundColor(dark ? ui::Color::rgba(0, 0, 0, 0.78) : grey(245, 0.95));
    addSubview(panel);
    std::shared_ptr<ui::View> footer;
    if (dark) {
      // The dark footer is an empty clear view in place of a picture. It carries the same tag, so
      // frames() can place either one without knowing the style.
      footer = std::make_shared<ui::View>(ui::Rect());
      footer->setTag(kFooter);
      footer->setBackgroundColor(ui::Color::clear());
    } else {
      footer = filled(s == 0 ? "sharemenu/KSSocialShareMenuFooter_light.png" : "sharemenu/KSSocialShareMenuFooter.png",
                      kFooter);
    }
    panel->addSubview(footer);
    nameColour = dark ? grey(163) : grey(60);
    auto cancel = ui::Button::buttonWithType(ui::ButtonType::custom);
    cancel->setTag(kCancel);
    std::string shade = dark ? "dark" : "light";
    cancel->setBackgroundImage_forState(stretched("sharemenu/KSSocialShareMenuCancel_" + shade + "_normal.png", {0, 2, 0, 2}),
                                        ui::ControlStateNormal);
    cancel->setBackgroundImage_forState(
        stretched("sharemenu/KSSocialShareMenuCancel_" + shade + "_selected.png", {0, 2, 0, 2}), ui::ControlStateHighlighted);
    cancel->setTitle_forState("取消", ui::ControlStateNormal);
    cancel->titleLabel()->setFont(ui::Font::systemFontOfSize(15));
    cancel->setTitleColor_forState(nameColour, ui::ControlStateNormal);
    cancel->addTarget_action_forControlEvents(
        this,
        [weak](ui::Control&, unsigned) {
          if (auto self = std::static_pointer_cast<KSSocialShareMatrixMenuView>(weak.lock())) self->doClose();
        },
        ui::ControlEventTouchUpInside);
    panel->addSubview(cancel);
  } else {
    bool isLayer = kind_ == Kind::padLayer;
    // The pop-up content stays clear because the bubble around it paints the background; the pad
    // panel has no bubble and brings its own colour and border.
    panel->setBackgroundColor(!isLayer ? ui::Color::clear() : dark ? grey(26, 0.82) : ui::Color::white(1, 0.97));
    addSubview(panel);
    auto icon = std::make_shared<ui::ImageView>(ui::Rect());
    icon->setTag(kHeaderIcon);
    icon->setImage(bundleImage(dark ? "sharemenu_ipad/KSSocialShareIcon_dark.png" : "sharemenu_ipad/KSSocialShareIcon_light.png"));
    panel->addSubview(icon);
    auto label = std::make_shared<ui::Label>(ui::Rect());
    label->setTag(kHeaderLabel);
    label->setText("分享到：");
    label->setTextColor(dark ? grey(isLayer ? 163 : 160) : grey(60));
    label->setBackgroundColor(ui::Color::clear());
    label->setFont(ui::Font::systemFontOfSize(17));
    panel->addSubview(label);
    auto line = std::make_shared<ui::ImageView>(ui::Rect());
    line->setTag(kSplitLine);
    line->setImage(stretched(dark ? "sharemenu_ipad/KSSocialShareMenuSplitLine_dark.png"
                                  : "sharemenu_ipad/KSSocialShareMenuSplitLine_light.png",
                             {0, 1, 0, 1}));
    panel->addSubview(line);
    nameColour = dark ? grey(140) : grey(70);
    if (isLayer) {
      layer().borderColor = dark ? grey(38) : ui::Color::clear();
      layer().borderWidth = 1;
    }
  }
  auto scroll = std::make_shared<ui::ScrollView>(ui::Rect());
  scroll->setTag(kScroll);
  // Paging moves by the scroll view's own width, so frames() must keep that width equal to the
  // width of one page of buttons.
  scroll->pagingEnabled = true;
  scroll->showsHorizontalScrollIndicator = false;
  scroll->delegate = this;
  panel->addSubview(scroll);
  auto pages = std::make_shared<ui::PageControl>(ui::Rect());
  pages->setTag(kPageControl);
  pages->hidesForSinglePage = true;
  pages->setCurrentPage(0);
  pages->pageIndicatorTintColor = ui::Color::darkGray();
  pages->currentPageIndicatorTintColor = ui::Color::whiteColor();
  if (kind_ == Kind::padLayer) pages->currentPageIndicatorBorderColor = ui::Color::black();
  if (kind_ == Kind::padDirect) pages->currentPageIndicatorBorderColor = ui::Color::darkGray();
  panel->addSubview(pages);
  for (size_t i = 0; i < supportPlatforms.size(); ++i) {
    const std::string& key = supportPlatforms[i];
    auto b = ui::Button::buttonWithType(ui::ButtonType::custom);
    // The tag carries the platform's index: 700 for the first, 701 for the next. The fixed parts
    // use 601 to 609, so the two ranges don't meet.
    b->setTag(kFirstButton + static_cast<int>(i));
    b->setBackgroundColor(ui::Color::clear());
    b->setImage_forState(bundleImage("platform_icon/KSSocialSharePlatformIcon_" + key + suffix + ".png"),
                         ui::ControlStateNormal);
    const Value& names = KSSocialConfig::currentConfig()->supportPlatformNames;
    // A key with no configured name gets a button with an icon only; frames() then counts its
    // title width as 0.
    if (names[key].isString()) b->setTitle_forState(names[key].string(), ui::ControlStateNormal);
    b->setTitleColor_forState(nameColour, ui::ControlStateNormal);
    b->titleLabel()->setFont(phone ? ui::Font::boldSystemFontOfSize(12) : ui::Font::systemFontOfSize(13));
    if (!phone) b->titleLabel()->setTextAlignment(ui::TextAlignment::center);
    b->addTarget_action_forControlEvents(
        this,
        [weak, i](ui::Control&, unsigned) {
          if (auto self = std::static_pointer_cast<KSSocialShareMatrixMenuView>(weak.lock())) self->selectPlatform(i);
        },
        ui::ControlEventTouchUpInside);
    scroll->addSubview(b);
  }
}

double KSSocialShareMatrixMenuView::padHeight() const {
  size_t n = supportPlatforms.size();
  // The grid starts 43 points down, so 63 leaves 20 points below it. Thirteen keys need three rows
  // and page dots: 234 + 63 + 10 = 307, with the dots centred at 289, below the grid's end at 277.
  return kRowHeight * rowsFor(n, 4, 3) + 63 + (n > kPerPage ? 10 : 0);
}

void KSSocialShareMatrixMenuView::layoutSubviews() {
  View::layoutSubviews();
  auto* s = superview();
  bool across = landscapeBar();
  // Size and position come from the superview, so a phone or pad menu without one keeps its bounds
  // and only has its contents arranged.
  if (s && kind_ == Kind::phone) {
    size_t n = supportPlatforms.size();
    int r = across ? rowsFor(n, 6, 2) : rowsFor(n, 4, 3);
    // The 86 covers the 4-point strip, the 4 points above the grid, the 64-point footer and a gap
    // of 14. Seven keys upright take two rows: 156 + 86 = 242.
    double h = kRowHeight * r + 86 + (n > kPerPage ? 10 : 0);
    double w = std::trunc(s->bounds().size.width);
    setBounds({0, 0, w, h});
    // Half the height above the superview's lower edge, so the sheet sits on that edge.
    setCenter({std::floor(w / 2), s->bounds().size.height - h / 2});
  } else if (s && kind_ == Kind::padLayer) {
    setBounds({0, 0, 320, padHeight()});
    // The same centre, half a point included, as restingCentre() in the pad's controller; change
    // both together or the menu jumps at the next layout.
    setCenter({s->bounds().size.width / 2, s->bounds().size.height / 2 + 0.5});
  }
  if (across)
    setHorizontalFrame();
  else
    setVerticalFrame();
}

void KSSocialShareMatrixMenuView::setHorizontalFrame() { frames(kind_ == Kind::phone); }
void KSSocialShareMatrixMenuView::setVerticalFrame() { frames(false); }

void KSSocialShareMatrixMenuView::frames(bool landscape) {
  const double W = bounds().size.width, H = bounds().size.height;
  const size_t n = supportPlatforms.size();
  const bool phone = kind_ == Kind::phone;
  // Either shape holds kPerPage buttons, 6×2 or 4×3, so the page count does not depend on the
  // orientation.
  const int columns = landscape ? 6 : 4;
  auto* panel = viewWithTag(kPanel);
  double scrollHeight;
  double bw, left, scrollY, dotsY;
  if (phone) {
    viewWithTag(kStrip)->setFrame({0, 0, W, 4});
    panel->setFrame({0, 4, W, H - 4});
    double PW = panel->bounds().size.width, PH = panel->bounds().size.height;
    viewWithTag(kFooter)->setFrame({0, PH - 64, W, 64});
    viewWithTag(kCancel)->setFrame(landscape ? ui::Rect((PW - 236) / 2, PH - 53, 236, 42)
                                             : ui::Rect(10, PH - 53, PW - 20, 42));
    // Has to agree with rowsFor() times kRowHeight, from which layoutSubviews() took the sheet's
    // height. Seven keys give 156 sideways (two rows of six) and also 156 upright (two rows of
    // four), while nine upright give 234.
    scrollHeight = landscape ? (n < 7 ? 78 : 156) : (n < 5 ? 78 : n < 9 ? 156 : 234);
    bw = landscape ? W / 6 : (W - 16) / 4;
    left = landscape ? 0 : 8;
    scrollY = 4;
    dotsY = scrollHeight + 16;
  } else {
    panel->setFrame({0, 0, W, H});
    viewWithTag(kHeaderIcon)->setFrame({18, 13, 19, 17});
    viewWithTag(kHeaderLabel)->setFrame({47, 13, 100, 17});
    viewWithTag(kSplitLine)->setFrame({0, 42, W, 2});
    scrollHeight = n < 5 ? 78 : n < 9 ? 156 : 234;
    // Leaves 18 points free on both sides: at a width of 320 a button is (320 - 36) / 4 = 71 wide.
    bw = (W - 36) / 4;
    left = 18;
    scrollY = 43;
    dotsY = scrollHeight + 55;
  }
  auto* scroll = viewWithTagAs<ui::ScrollView>(kScroll);
  scroll->setFrame({0, scrollY, W, scrollHeight});
  // Rounds up: 12 keys give 23 / 12 = 1 page, 13 give 24 / 12 = 2, and none give 0.
  long pages = static_cast<long>((n + kPerPage - 1) / kPerPage);
  scroll->setContentSize({static_cast<double>(pages) * W, scrollHeight});
  // Each layout returns to the first page, as an offset measured with the old width could stop
  // between two pages.
  scroll->setContentOffset({0, 0});
  auto* dots = viewWithTagAs<ui::PageControl>(kPageControl);
  dots->setNumberOfPages(pages);
  dots->setBounds({0, 0, 50, 10});
  dots->setCenter({W / 2, dotsY});
  dots->setHidden(pages <= 1);
  for (size_t i = 0; i < n; ++i) {
    auto* b = viewWithTagAs<ui::Button>(kFirstButton + static_cast<int>(i));
    size_t p = i / kPerPage, k = i % kPerPage;
    double col = static_cast<double>(k % columns), row = static_cast<double>(k / columns);
    // Upright on a 320-point phone, index 14 is the third button of the second page: p = 1, col =
    // 2, row = 0, so x = 320 + 8 + 2·76 = 480 and y = 0.
    b->setFrame({static_cast<double>(p) * W + left + col * bw, row * kRowHeight, bw, kRowHeight});
    if (kind_ == Kind::padDirect) {
      b->contentEdgeInsets = {0, 0, 0, 0};
      b->imageEdgeInsets = {13, 15, 24, 15};
      b->titleEdgeInsets = {60, -32, 6, 9};
    } else {
      // The icon above its name: the icon's width and the name's, as far as
      // the button holds it.
      auto icon = b->currentImage();
      double iw = icon ? icon->size().width : 0;
      // A name wider than the button counts as the button's width, so a long name can't push the
      // icon out of place.
      double tw = b->currentTitle().empty() ? 0 : std::min(b->titleLabel()->sizeThatFits({0, 0}).width, bw);
      // The negative insets extend the name's area to the left by the icon's width and the icon's
      // area to the right by the name's width, bringing both towards the middle. For an icon of 40
      // and a name of 24 the shifts are -40 and -24; 45 lowers the name and -20 raises the icon.
      b->titleEdgeInsets = {45, -iw, 0, 0};
      b->imageEdgeInsets = {-20, 0, 0, -tw};
    }
  }
}

void KSSocialShareMatrixMenuView::selectPlatform(size_t index) {
  auto d = delegate.lock();
  // The choice is dropped quietly if the delegate is gone, the index is out of range, or the
  // delegate does not answer this optional call.
  if (d && index < supportPlatforms.size() && d->responds(KSSocialShareMenuViewDelegate::SelectPlatform))
    d->selectPlatformWithShareType(supportPlatforms[index]);
}

void KSSocialShareMatrixMenuView::doClose() {
  auto d = delegate.lock();
  if (d && d->responds(KSSocialShareMenuViewDelegate::DidCancel)) d->shareMenuDidCancel();
}

void KSSocialShareMatrixMenuView::scrollViewDidScroll(ui::ScrollView& s) {
  double w = bounds().size.width;
  // Before the first layout the width can be 0, which must not reach the division below.
  if (w <= 0) return;
  // Truncates to a whole page: at a width of 320, an offset of 319 is still page 0 and 320 is page
  // 1.
  viewWithTagAs<ui::PageControl>(kPageControl)->setCurrentPage(static_cast<long>(s.contentOffset().x / w));
}
