/*
 * Builds and runs the phone share sheet. The factory creates the subviews once, without frames,
 * and gives them tags; each layout pass then sizes the sheet to its superview, finds the parts by
 * tag, places them and reloads the table. Row taps and the cancel button are passed to the weakly
 * held delegate, and the sheet does not remove itself. The panel, footer and button take their
 * look from the menu style at build time, while cells read it again whenever they are made.
 */
#include "kits/social/KSSocialShareListMenuView.h"

#include "kits/social/KSSocialConfig.h"
#include "kits/social/KSSocialUtility.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"

namespace ui = platform::ui;
using platform::foundation::Value;

namespace {
constexpr double kRow = 48;

// Styles 1 and 2 share the dark colours and pictures; any other value gets the light ones. The
// cells tell the two apart, as style 2 alone uses the "_night" icons.
bool dark(long style) { return style == 1 || style == 2; }
ui::ImagePtr bundleImage(const std::string& name) { return KSSocialMenuImage(name); }
ui::ImagePtr stretched(const std::string& name, ui::EdgeInsets caps) { return KSSocialMenuStretchedImage(name, caps); }
std::shared_ptr<ui::View> filled(const std::string& name, int tag) { return KSSocialMenuFilledView(name, tag); }
}  // namespace

ui::ImagePtr KSSocialMenuImage(const std::string& name) {
  return KSSocialUtility::getSourceImage_inBundle(name, KSSocialConfig::currentConfig()->imageBundleName);
}

// A missing picture gives null here instead of a call through a null pointer.
ui::ImagePtr KSSocialMenuStretchedImage(const std::string& name, ui::EdgeInsets caps) {
  auto image = KSSocialMenuImage(name);
  return image ? image->resizableImageWithCapInsets(caps) : nullptr;
}

std::shared_ptr<ui::View> KSSocialMenuFilledView(const std::string& name, int tag) {
  auto v = std::make_shared<ui::View>(ui::Rect());
  v->setBackgroundColor(ui::Color::colorWithPatternImage(KSSocialMenuImage(name)));
  v->setTag(tag);
  v->setUserInteractionEnabled(true);
  return v;
}

// The value is tried as an integer, then as a floating-point number, then as text, and the first
// type the theme yields wins. A number loses its fraction, so 1.9 gives style 1.
long KSSocialMenuStyle() {
  auto c = KSSocialConfig::currentConfig();
  if (auto l = c->themeValue<long>("kss_style_menu")) return *l;
  if (auto d = c->themeValue<double>("kss_style_menu")) return static_cast<long>(*d);
  if (auto t = c->themeValue<std::string>("kss_style_menu")) return static_cast<long>(platform::foundation::scanInteger(*t));
  return 0;
}

// The constructor is private, so make_shared cannot reach it. build runs after the shared_ptr
// exists because it calls weak_from_this, which would still be empty inside a constructor.
std::shared_ptr<KSSocialShareListMenuView> KSSocialShareListMenuView::initWithSupportPlatforms(
    std::vector<std::string> platforms) {
  auto view = std::shared_ptr<KSSocialShareListMenuView>(new KSSocialShareListMenuView());
  view->supportPlatforms = std::move(platforms);
  view->build();
  return view;
}

// The table points back at this view as its data source and delegate. Clearing both keeps a table
// that is still held elsewhere from calling into a destroyed view.
KSSocialShareListMenuView::~KSSocialShareListMenuView() {
  if (auto* table = viewWithTagAs<ui::TableView>(kTable)) {
    table->dataSource = nullptr;
    table->tableDelegate = nullptr;
  }
}

// The strip and panel sit on the sheet itself, the footer and table inside the panel, and the
// button inside the footer, so setVerticalFrame gives each frame in its own parent's coordinates.
void KSSocialShareListMenuView::build() {
  long style = KSSocialMenuStyle();
  setBackgroundColor(ui::Color::clear());
  addSubview(filled("sharemenu/KSSocialShareMenuSide.png", kStrip));

  auto panel = std::make_shared<ui::View>(ui::Rect());
  panel->setTag(kPanel);
  panel->setBackgroundColor(dark(style) ? ui::Color::rgba(0, 0, 0, 0.78) : ui::Color::white(245.0 / 255, 0.95));
  addSubview(panel);

  std::shared_ptr<ui::View> footer;
  if (dark(style)) {
    footer = std::make_shared<ui::View>(ui::Rect());
    footer->setTag(kFooter);
    footer->setBackgroundColor(ui::Color::clear());
  } else {
    footer = filled("sharemenu/KSSocialShareMenuFooter_light.png", kFooter);
  }
  footer->setUserInteractionEnabled(true);
  panel->addSubview(footer);

  auto cancel = ui::Button::buttonWithType(ui::ButtonType::custom);
  cancel->setTag(kCancel);
  const char* shade = dark(style) ? "dark" : "light";
  cancel->setBackgroundImage_forState(
      stretched(std::string("sharemenu/KSSocialShareMenuCancel_") + shade + "_normal.png", {0, 2, 0, 2}),
      ui::ControlStateNormal);
  cancel->setBackgroundImage_forState(
      stretched(std::string("sharemenu/KSSocialShareMenuCancel_") + shade + "_selected.png", {0, 2, 0, 2}),
      ui::ControlStateHighlighted);
  cancel->setTitle_forState("取消", ui::ControlStateNormal);
  cancel->titleLabel()->setFont(ui::Font::systemFontOfSize(15));
  cancel->setTitleColor_forState(dark(style) ? ui::Color::white(0.78, 1) : ui::Color::black(), ui::ControlStateNormal);
  // The view owns the button through the footer, so a strong capture in the button's action would
  // keep the view alive for good.
  std::weak_ptr<ui::View> weak = weak_from_this();
  cancel->addTarget_action_forControlEvents(
      this,
      [weak](ui::Control&, unsigned) {
        if (auto self = std::static_pointer_cast<KSSocialShareListMenuView>(weak.lock())) self->doClose();
      },
      ui::ControlEventTouchUpInside);
  footer->addSubview(cancel);

  auto table = std::make_shared<ui::TableView>(ui::Rect(), ui::TableViewStyle::plain);
  table->setTag(kTable);
  // Scrolling is not needed, as the sheet grows to the height of all its rows.
  table->setScrollEnabled(false);
  table->setBackgroundColor(ui::Color::clear());
  table->separatorStyle = ui::TableViewCellSeparatorStyle::none;
  table->dataSource = this;
  table->tableDelegate = this;
  panel->addSubview(table);
}

void KSSocialShareListMenuView::layoutSubviews() {
  View::layoutSubviews();
  if (auto* s = superview()) {
    double w = s->bounds().size.width, sh = s->bounds().size.height;
    // The 69 is the 5 of the top strip plus the 64 of the footer. Three platforms give 3 * 48 + 69
    // = 213; in a superview 568 high the centre is at 568 - 106.5 = 461.5, so the sheet ends
    // exactly at the bottom edge. Without a superview the present bounds are kept.
    double h = kRow * static_cast<double>(supportPlatforms.size()) + 69;
    setBounds({0, 0, w, h});
    setCenter({w / 2, sh - h / 2});
  }
  auto o = ui::Application::sharedApplication().statusBarOrientation();
  if (o == ui::InterfaceOrientation::landscapeLeft || o == ui::InterfaceOrientation::landscapeRight)
    setHorizontalFrame();
  else
    setVerticalFrame();
}

// Landscape needs no layout of its own, because widths come from the bounds.
void KSSocialShareListMenuView::setHorizontalFrame() { setVerticalFrame(); }

// Relies on build having made the tagged views, since the lookups are not checked. For three rows
// and a height of 213, the panel is 208 high and the footer starts at 208 - 64 = 144, just where
// the table of 3 * 48 ends. A change to the row, strip or footer height must be matched in
// layoutSubviews.
void KSSocialShareListMenuView::setVerticalFrame() {
  double w = bounds().size.width, h = bounds().size.height;
  viewWithTag(kStrip)->setFrame({0, 0, w, 5});
  auto* panel = viewWithTag(kPanel);
  panel->setFrame({0, 5, w, h - 5});
  // Read after the panel's frame is set; earlier it would still be the old height.
  double ph = panel->bounds().size.height;
  auto* footer = viewWithTag(kFooter);
  footer->setFrame({0, ph - 64, w, 64});
  viewWithTag(kCancel)->setFrame({10, 11, footer->bounds().size.width - 20, 42});
  auto* table = viewWithTagAs<ui::TableView>(kTable);
  table->setFrame({0, 0, w, kRow * static_cast<double>(supportPlatforms.size())});
  // Cells take their width from the table when they are made, so they are made anew after a size
  // change.
  table->reloadData();
}

// Tells the delegate of the cancel and nothing more; taking the sheet off the screen is left to
// others.
void KSSocialShareListMenuView::doClose() {
  auto d = delegate.lock();
  if (d && d->responds(KSSocialShareMenuViewDelegate::DidCancel)) d->shareMenuDidCancel();
}

long KSSocialShareListMenuView::tableView_numberOfRowsInSection(ui::TableView&, long) {
  return static_cast<long>(supportPlatforms.size());
}

std::optional<double> KSSocialShareListMenuView::tableView_heightForRowAtIndexPath(ui::TableView&, ui::IndexPath) {
  return kRow;
}

// Makes a fresh cell for each request and does not ask the table for a reusable one, so no
// separator or icon carries over from another row. A row outside the list makes at() throw.
ui::TableViewCellPtr KSSocialShareListMenuView::tableView_cellForRowAtIndexPath(ui::TableView& t, ui::IndexPath ip) {
  long style = KSSocialMenuStyle();
  const std::string& key = supportPlatforms.at(static_cast<size_t>(ip.row));
  auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::defaultStyle, "platform_cell");
  cell->setFrame({0, 0, t.bounds().size.width, kRow});
  cell->imageView()->setImage(
      bundleImage("platform_icon/KSSocialSharePlatformIcon_" + key + (style == 2 ? "_night" : "") + ".png"));
  const Value& names = KSSocialConfig::currentConfig()->supportPlatformNames;
  // A platform without a text entry in the configured names shows its icon with an empty label.
  cell->textLabel()->setText(names[key].isString() ? names[key].string() : std::string());
  cell->textLabel()->setFont(ui::Font::systemFontOfSize(16));
  cell->textLabel()->setTextColor(dark(style) ? ui::Color::rgba(159.0 / 255, 162.0 / 255, 163.0 / 255, 1)
                                              : ui::Color::white(60.0 / 255, 1));
  cell->selectionStyle = ui::TableViewCellSelectionStyle::none;
  cell->setBackgroundColor(ui::Color::clear());
  // The last row has no separator, as the footer follows it. The line starts at 46 and is 2 high,
  // so it ends at the row's bottom edge of 48.
  if (ip.row + 1 < static_cast<long>(supportPlatforms.size())) {
    auto line = std::make_shared<ui::ImageView>(ui::Rect(0, 46, cell->bounds().size.width, 2));
    line->setTag(kSeparator);
    line->setImage(stretched(std::string("sharemenu/KSSocialShareMenuSplitLine_") + (dark(style) ? "dark" : "light") +
                                 ".png",
                             {0, 1, 0, 1}));
    line->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleLeftMargin |
                              ui::AutoresizingFlexibleRightMargin | ui::AutoresizingFlexibleTopMargin |
                              ui::AutoresizingFlexibleBottomMargin);
    cell->addSubview(line);
  }
  return cell;
}

// Passes on the platform's key, not its displayed name. Without a live delegate the tap has no
// effect.
void KSSocialShareListMenuView::tableView_didSelectRowAtIndexPath(ui::TableView&, ui::IndexPath ip) {
  auto d = delegate.lock();
  if (d && d->responds(KSSocialShareMenuViewDelegate::SelectPlatform))
    d->selectPlatformWithShareType(supportPlatforms.at(static_cast<size_t>(ip.row)));
}
