/*
 * Builds and runs the screen on which a user edits a text and picks the platforms to share it to.
 * build makes the tagged subviews with empty frames; layoutSubviews places them through
 * applyFrames, and other methods find them by tag. selectedPlatforms drives the character limit,
 * the row switches and the line naming the chosen platforms, so a change to it is followed by
 * updateCharCount and updateShareTip. Sharing, cancelling and binding an account go out through
 * the weakly held delegate. Once doShare sets isShareing, the picture, the position and the
 * switches no longer react to taps.
 */
#include "kits/social/KSSocialShareEditView.h"

#include <algorithm>

#include "kits/social/KSSocialAPIRequest.h"
#include "kits/social/KSSocialConfig.h"
#include "kits/social/KSSocialSwitch.h"
#include "kits/social/KSSocialUserInfo.h"
#include "kits/social/KSSocialBaseViewController.h"
#include "platform/foundation/text.h"
#include "platform/ui/alert.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/notifications.h"
#include "platform/ui/text_layout.h"

namespace ui = platform::ui;
namespace fnd = platform::foundation;
using fnd::Value;

namespace {
std::shared_ptr<KSSocialConfig> config() { return KSSocialConfig::currentConfig(); }

ui::ImagePtr bundleImage(const std::string& path) {
  return KSSocialUtility::getSourceImage_inBundle(path, config()->imageBundleName);
}

// The caps keep the border of a background at its own size while the middle stretches. A picture
// that cannot be loaded gives nullptr.
ui::ImagePtr stretched(const std::string& path, ui::EdgeInsets caps) {
  auto image = bundleImage(path);
  return image ? image->resizableImageWithCapInsets(caps) : nullptr;
}

const ui::EdgeInsets kCaps5{5, 5, 5, 5};
const ui::Color kLocationOn = ui::Color::rgba(0.31, 0.51, 0.69, 1);

ui::Size measure(const std::string& text, const ui::Font& font) {
  ui::TextStyle style;
  style.font = font;
  style.numberOfLines = 1;
  return ui::measureText(text, style);
}

bool isLandscape() {
  auto o = ui::Application::sharedApplication().statusBarOrientation();
  return o == ui::InterfaceOrientation::landscapeRight || o == ui::InterfaceOrientation::landscapeLeft;
}

bool contains(const std::vector<std::string>& list, const std::string& key) {
  return std::find(list.begin(), list.end(), key) != list.end();
}

std::string displayName(const std::string& key) {
  const Value& names = config()->supportPlatformNames;
  return names[key].isString() ? names[key].string() : std::string();
}

void framed(ui::View& v, double radius) {
  v.setBackgroundColor(ui::Color::white(0.97, 1));
  v.layer().cornerRadius = radius;
  v.setClipsToBounds(true);
  v.layer().borderWidth = 0.5;
  v.layer().borderColor = ui::Color::white(0.8, 1);
}
}  // namespace

// build cannot run in the constructor: it calls weak_from_this, which is empty until a shared_ptr
// owns the view, and the button actions and request callbacks would then do nothing. Null content
// is replaced by an empty one, so build can read it without a test.
std::shared_ptr<KSSocialShareEditView> KSSocialShareEditView::initWithShareContent(
    const std::shared_ptr<KSSocialShareContent>& content) {
  auto view = std::shared_ptr<KSSocialShareEditView>(new KSSocialShareEditView());
  view->build(content ? content : KSSocialShareContent::shareContentWithDescription_url_title({}, {}, {}));
  return view;
}

KSSocialShareEditView::~KSSocialShareEditView() {
  fnd::NotificationCenter::defaultCenter()->removeObserver(this);
  if (tipTimer_) tipTimer_->invalidate();
}

void KSSocialShareEditView::build(const std::shared_ptr<KSSocialShareContent>& content) {
  content_ = content;
  auto c = config();
  // hasImage says whether an image came with the content; showImage is the user's choice, flipped
  // by doCancelImage. doShare takes the image only when both are true.
  hasImage = showImage = !content->imageObjects.empty();
  // 0 means no position and no location button, 1 that the position goes along, 2 that the user
  // turned it off. closeLocationInfo moves between 1 and 2.
  locationInfoStatus = c->isLocationAvailable && content->location ? 1 : 0;
  setBackgroundColor(ui::Color::clear());
  const bool pad = KSSocialUtility::isPad();

  auto area = std::make_shared<ui::View>(ui::Rect());
  area->setTag(kContent);
  addSubview(area);
  auto header = std::make_shared<ui::View>(ui::Rect());
  header->setTag(kHeaderBar);
  if (auto bg = c->themeValue<ui::Color>("kss_color_headerBackground")) header->setBackgroundColor(*bg);
  addSubview(header);
  auto title = std::make_shared<ui::Label>(ui::Rect());
  title->setTag(kTitle);
  title->setText("分享内容");
  title->setTextAlignment(ui::TextAlignment::center);
  title->setFont(ui::Font::systemFontOfSize(17));
  title->setBackgroundColor(ui::Color::clear());
  if (auto tc = c->themeValue<ui::Color>("kss_color_headerTitle")) title->setTextColor(*tc);
  header->addSubview(title);
  std::weak_ptr<View> weakSelf = weak_from_this();
  auto headerButton = [&](int tag, const char* text, std::function<void(KSSocialShareEditView&)> action) {
    auto b = ui::Button::buttonWithType(ui::ButtonType::custom);
    b->setTag(tag);
    if (auto img = c->themeValue<ui::ImagePtr>("kss_image_headerButton")) b->setBackgroundImage_forState(*img, ui::ControlStateNormal);
    b->setTitle_forState(text, ui::ControlStateNormal);
    if (auto tc = c->themeValue<ui::Color>("kss_color_headerButtonTitle")) b->setTitleColor_forState(*tc, ui::ControlStateNormal);
    b->titleLabel()->setFont(ui::Font::systemFontOfSize(15));
    // A strong capture would let the view and its own button keep each other alive. Locking also
    // holds the view while the action runs, which matters for doClose, where the delegate may let
    // go of it.
    b->addTarget_action_forControlEvents(this, [weakSelf, action](ui::Control&, unsigned) {
      if (auto self = std::static_pointer_cast<KSSocialShareEditView>(weakSelf.lock())) action(*self);
    }, ui::ControlEventTouchUpInside);
    header->addSubview(b);
  };
  headerButton(kCancel, "取消", [](KSSocialShareEditView& v) { v.doClose(); });
  headerButton(kShare, "分享", [](KSSocialShareEditView& v) { v.doShare(); });

  auto input = std::make_shared<ui::ImageView>(stretched("editmodal/KSSocialShareEditInput_bg.png", kCaps5));
  input->setFrame(ui::Rect());
  input->setTag(kInputBox);
  input->setUserInteractionEnabled(true);
  area->addSubview(input);
  auto text = std::make_shared<ui::TextView>(ui::Rect());
  text->setTag(kTextView);
  text->setText(content->description);
  text->textColor = ui::Color::white(20.0 / 255, 1);
  text->setBackgroundColor(ui::Color::clear());
  text->showsVerticalScrollIndicator = false;
  text->returnKeyType = ui::ReturnKeyType::done;
  text->textViewDelegate = this;
  text->font = ui::Font::systemFontOfSize(pad ? 16 : 14);
  input->addSubview(text);
  auto thumb = std::make_shared<ui::ImageView>(bundleImage("editmodal/KSSocialShareEditDefaultImage.png"));
  thumb->setFrame(ui::Rect());
  thumb->setTag(kThumbnail);
  // The normal image is the placeholder and the highlighted one the user's picture, so the
  // highlight marks a picture that goes along. Until buildPicture supplies one, both are the
  // placeholder.
  thumb->setHighlightedImage(thumb->image());
  thumb->setHighlighted(hasImage);
  thumb->setHidden(!hasImage);
  input->addSubview(thumb);
  auto badge = std::make_shared<ui::ImageView>(bundleImage("editmodal/KSSocialShareEditImageAdd.png"));
  badge->setFrame(ui::Rect());
  badge->setTag(kImageBadge);
  badge->setHighlightedImage(bundleImage("editmodal/KSSocialShareEditImageSelected.png"));
  badge->setHighlighted(hasImage);
  badge->setHidden(!hasImage);
  thumb->addSubview(badge);
  if (hasImage) buildPicture(content->imageObjects.back());
  auto thumbFrame = std::make_shared<ui::ImageView>(stretched("editmodal/KSSocialShareEditPic_bg.png", kCaps5));
  thumbFrame->setFrame(ui::Rect());
  thumbFrame->setTag(kThumbFrame);
  thumb->addSubview(thumbFrame);
  // Added after the thumbnail and given the same frame by applyFrames, so this clear button lies
  // on top and takes the taps meant for the picture.
  auto imageButton = ui::Button::buttonWithType(ui::ButtonType::custom);
  imageButton->setTag(kImageButton);
  imageButton->setBackgroundColor(ui::Color::clear());
  imageButton->addTarget_action_forControlEvents(this, [weakSelf](ui::Control&, unsigned) {
    if (auto self = std::static_pointer_cast<KSSocialShareEditView>(weakSelf.lock())) self->doCancelImage();
  }, ui::ControlEventTouchUpInside);
  input->addSubview(imageButton);
  auto count = std::make_shared<ui::Label>(ui::Rect());
  count->setTag(kCount);
  count->setFont(ui::Font::systemFontOfSize(11));
  framed(*count, 8);
  count->setTextAlignment(ui::TextAlignment::center);
  input->addSubview(count);
  // Text, count label and input box have to be attached by now, or the call returns at once. No
  // platform is selected yet, so the limit is 140; applyFrames corrects the label's place later.
  updateCharCount();

  if (locationInfoStatus == 1) {
    auto loc = ui::Button::buttonWithType(ui::ButtonType::custom);
    loc->setTag(kLocation);
    loc->setTitle_forState("  正在获取位置", ui::ControlStateNormal);
    loc->setImage_forState(bundleImage("editmodal/KSSocialShareEditLocationClose.png"), ui::ControlStateNormal);
    loc->setTitleColor_forState(ui::Color::lightGray(), ui::ControlStateNormal);
    loc->titleLabel()->setFont(ui::Font::systemFontOfSize(11));
    loc->contentHorizontalAlignment = ui::ControlContentHorizontalAlignment::right;
    framed(*loc, 8);
    loc->addTarget_action_forControlEvents(this, [weakSelf](ui::Control&, unsigned) {
      if (auto self = std::static_pointer_cast<KSSocialShareEditView>(weakSelf.lock())) self->closeLocationInfo();
    }, ui::ControlEventTouchUpInside);
    input->addSubview(loc);
    KSSocialAPIRequest::shareAPIRequest()->getGeoPositionInfoWithLocation_result(
        *content->location, [weakSelf](KSSocialResultCode code, const std::string&, const Value& answer, KSErrorPtr) {
          auto self = std::static_pointer_cast<KSSocialShareEditView>(weakSelf.lock());
          if (!self) return;
          std::string address = "未知位置";
          if (code == KSSocialResultSuccess && answer.isDictionary() && answer["status"].isNumber() &&
              answer["status"].intValue() == 0 && answer.contains("result"))
            address = answer["result"]["formatted_address"].stringValue();
          self->doUpdateLocationInfo(address);
        });
  }

  auto shareTo = std::make_shared<ui::Label>(ui::Rect());
  shareTo->setTag(kShareTo);
  shareTo->setText("分享到：");
  shareTo->setFont(ui::Font::systemFontOfSize(14));
  shareTo->setTextColor(ui::Color::white(60.0 / 255, 1));
  shareTo->setBackgroundColor(ui::Color::clear());
  shareTo->setHidden(!pad);
  area->addSubview(shareTo);

  std::vector<std::string> auth;
  for (const auto& k : c->supportPlatforms["auth_platform"]) if (k.isString() && k.string() != "qqdenglu") auth.push_back(k.string());
  std::vector<std::string> share;
  for (const auto& k : c->supportPlatforms["share_platform"]) if (k.isString()) share.push_back(k.string());
  // Keeps the platforms found in both lists, in the order of the auth list: auth qqweibo,
  // qqdenglu, sinaweibo with share sinaweibo, qqweibo gives the rows qqweibo, sinaweibo. The index
  // is also the tag of the row's switch, so reordering the list under visible rows would make a
  // switch act on another platform.
  for (const auto& k : auth)
    if (contains(share, k)) supportPlatforms.push_back(k);

  auto table = std::make_shared<ui::TableView>(ui::Rect(), ui::TableViewStyle::plain);
  table->setTag(kTable);
  table->dataSource = this;
  table->tableDelegate = this;
  table->separatorStyle = ui::TableViewCellSeparatorStyle::none;
  table->showsVerticalScrollIndicator = false;
  auto tableBg = std::make_shared<ui::ImageView>(stretched("editmodal/KSSocialShareEditPlatform_bg.png", kCaps5));
  table->setBackgroundColor(ui::Color::clear());
  tableBackground_ = tableBg;
  area->addSubview(tableBg);
  table->setScrollEnabled(!pad);
  area->addSubview(table);

  area->setBackgroundColor(pad ? ui::Color::white(1, 0.97) : ui::Color::white(246.0 / 255, 1));
  auto line = std::make_shared<ui::ImageView>(
      stretched(pad ? "sharemenu_ipad/KSSocialShareMenuSplitLine_light.png" : "common/KSSocialAuthSplitLine.png",
                {0, 1, 0, 1}));
  line->setFrame(ui::Rect());
  line->setTag(kHeaderLine);
  header->addSubview(line);

  fnd::NotificationCenter::defaultCenter()->addObserver(
      this, [weakSelf](const fnd::Notification& n) {
        if (auto self = std::static_pointer_cast<KSSocialShareEditView>(weakSelf.lock())) self->deviceOrientationDidChange(n);
      },
      ui::DeviceOrientationDidChangeNotification);
}

// Takes the downloaded picture, which arrives after buildPicture has returned. The highlighted
// image is exchanged while the placeholder is displayed, then shown. A null image, from data that
// could not be decoded, leaves the placeholder.
void KSSocialShareEditView::setPicture(ui::ImagePtr image) {
  auto* thumb = find<ui::ImageView>(kThumbnail);
  if (!thumb || !image) return;
  thumb->setHighlighted(false);
  thumb->setHighlightedImage(std::move(image));
  thumb->setHighlighted(true);
}

// A given thumbnail wins over the source. Otherwise a URL is fetched and set later by setPicture,
// while an image or bytes are used at once. An empty source, a failed download or undecodable
// bytes leave the placeholder.
void KSSocialShareEditView::buildPicture(const KSSocialImageObject& object) {
  auto* thumb = find<ui::ImageView>(kThumbnail);
  thumb->setHighlighted(true);
  if (object.thumb_image) {
    thumb->setHighlightedImage(object.thumb_image);
    return;
  }
  if (auto* url = std::get_if<std::string>(&object.source_image)) {
    std::weak_ptr<View> weakSelf = weak_from_this();
    KSSocialAPIRequest::shareAPIRequest()->getWebDataWithUrl_result(
        *url, [weakSelf](KSSocialResultCode code, const std::string&, const Value& data, KSErrorPtr) {
          auto self = std::static_pointer_cast<KSSocialShareEditView>(weakSelf.lock());
          if (!self || code != KSSocialResultSuccess) return;
          self->setPicture(ui::Image::fromData(data.bytes()));
        });
  } else if (auto* image = std::get_if<ui::ImagePtr>(&object.source_image)) {
    if (*image) thumb->setHighlightedImage(*image);
  } else if (auto* bytes = std::get_if<KSBytes>(&object.source_image)) {
    if (auto decoded = ui::Image::fromData(*bytes)) thumb->setHighlightedImage(decoded);
  }
}

// The strictest selected platform decides, so the tests run from the lowest limit up: with
// qqdenglu and sinaweibo both selected the limit is 80, not 110.
int KSSocialShareEditView::charLimit() const {
  if (contains(selectedPlatforms, "qqdenglu")) return 80;
  if (contains(selectedPlatforms, "sinaweibo") || contains(selectedPlatforms, "qqweibo")) return 110;
  return 140;
}

void KSSocialShareEditView::updateCharCount() {
  auto* text = find<ui::TextView>(kTextView);
  auto* count = find<ui::Label>(kCount);
  auto* input = find<ui::View>(kInputBox);
  if (!text || !count || !input) return;
  // Counts UTF-16 units as doShare does, so the number shown and the check agree; most emoji take
  // two units. With a limit of 110, 100 units leave 10 and turn the number red, and 115 units show
  // -5.
  int left = charLimit() - static_cast<int>(fnd::text::utf16Length(text->text()));
  count->setText(std::to_string(left));
  count->setTextColor(left < 11 ? ui::Color::rgba(1, 0, 0, 1) : ui::Color::lightGray());
  ui::Size s = measure(count->text(), count->font());
  ui::Size box = input->bounds().size;
  bool phoneLandscape = !KSSocialUtility::isPad() && isLandscape();
  // The label is 20 wider than its text, so its right edge stays 8 from the box's edge: in a box
  // 300 wide, a text 18 wide gives x 254 and a right edge of 292. On a phone in landscape that
  // distance is 78, which keeps the label left of the thumbnail starting 50 from the edge.
  double x = box.width - 8 - s.width - (phoneLandscape ? 90 : 20);
  double y = box.height - (phoneLandscape ? 20 : 23);
  count->setFrame({x, y, s.width + 20, s.height + 4});
}

void KSSocialShareEditView::doUpdateLocationInfo(const std::optional<std::string>& address) {
  if (isShareing) return;
  auto* loc = find<ui::Button>(kLocation);
  if (!loc) return;
  if (locationInfoStatus != 2) {
    // Filled once and then reused, so turning the position back on shows the known address without
    // another request.
    if (!geoInfo) geoInfo = address;
    loc->setTitle_forState("  " + geoInfo.value_or(""), ui::ControlStateNormal);
    loc->setTitleColor_forState(kLocationOn, ui::ControlStateNormal);
    loc->setImage_forState(bundleImage("editmodal/KSSocialShareEditLocationOpen.png"), ui::ControlStateNormal);
  } else {
    loc->setTitle_forState("  插入位置", ui::ControlStateNormal);
    loc->setImage_forState(bundleImage("editmodal/KSSocialShareEditLocationClose.png"), ui::ControlStateNormal);
    loc->setTitleColor_forState(ui::Color::lightGray(), ui::ControlStateNormal);
  }
  ui::Size s = measure(loc->currentTitle(), loc->titleLabel()->font());
  double ih = find<ui::View>(kInputBox)->bounds().size.height;
  loc->setFrame({8, ih - 23, s.width + 20, s.height + 4});
}

// A toggle, despite its name. The state changes before the redraw, because doUpdateLocationInfo
// chooses title, colour and icon by it.
void KSSocialShareEditView::closeLocationInfo() {
  if (isShareing) return;
  if (locationInfoStatus == 2) {
    locationInfoStatus = 1;
    doUpdateLocationInfo(geoInfo);
  } else {
    locationInfoStatus = 2;
    doUpdateLocationInfo(std::nullopt);
  }
}

void KSSocialShareEditView::doCancelImage() {
  if (isShareing) return;
  find<ui::TextView>(kTextView)->resignFirstResponder();
  // The picture itself is kept, so a second tap brings it back. If no image came with the content,
  // the flip does not affect the share, as doShare also asks for hasImage.
  showImage = !showImage;
  find<ui::ImageView>(kThumbnail)->setHighlighted(showImage);
  find<ui::ImageView>(kImageBadge)->setHighlighted(showImage);
}

// The return key serves as Done: a replacement that is exactly one line break closes the keyboard
// and is not inserted. Pasted text with a break among other characters goes in. Length is not
// limited while typing; doShare refuses a text that is too long.
bool KSSocialShareEditView::textView_shouldChangeTextInRange_replacementText(ui::TextView& v, ui::TextRange,
                                                                             const std::string& s) {
  if (s == "\n") {
    v.resignFirstResponder();
    return false;
  }
  return true;
}

void KSSocialShareEditView::textViewDidChange(ui::TextView&) { updateCharCount(); }

void KSSocialShareEditView::doClose() {
  find<ui::TextView>(kTextView)->resignFirstResponder();
  auto d = delegate.lock();
  if (d && d->responds(KSSocialShareEditViewDelegate::DidCancel)) d->editViewDidCancel();
}

void KSSocialShareEditView::showMessage(const std::string& message) {
  auto hud = ui::ProgressHUD::showHUDAddedTo_animated(this, true);
  hud->mode = ui::ProgressHUDMode::text;
  hud->labelText = message;
  hud->hide_afterDelay(true, 1.5);
}

void KSSocialShareEditView::doShare() {
  if (isShareing) return;
  auto* text = find<ui::TextView>(kTextView);
  text->resignFirstResponder();
  // The first failing test picks the message: with neither platform nor text, the user is told
  // about the platform. A text exactly at the limit passes. The controls are locked only after
  // these tests, so the user can correct the input and try again.
  const char* problem = nullptr;
  if (!KSSocialUtility::isExistenceNetwork()) problem = "目前没有网络，无法分享";
  else if (selectedPlatforms.empty()) problem = "请选择分享平台";
  else if (text->text().empty()) problem = "请填写分享的内容";
  else if (static_cast<int>(fnd::text::utf16Length(text->text())) > charLimit()) problem = "字数超过限制";
  if (problem) return showMessage(problem);
  text->editable = false;
  find<ui::Button>(kShare)->setEnabled(false);
  // Set before the rows are reloaded, since tableView_cellForRowAtIndexPath reads it to disable
  // the switches, and before the delegate is called, so that a repeated call returns at the top.
  isShareing = true;
  find<ui::TableView>(kTable)->reloadData();
  auto d = delegate.lock();
  if (d && d->responds(KSSocialShareEditViewDelegate::DidShare))
    d->editViewDidShareWithDescription_takeImage_takeLocation_forPlatfroms(text->text(), hasImage && showImage,
                                                                          locationInfoStatus == 1, selectedPlatforms);
}

// A tip points at where the count label was before the turn, so it is hidden. It is not removed
// from the subviews here.
void KSSocialShareEditView::deviceOrientationDidChange(const fnd::Notification&) {
  for (const auto& v : subviews())
    if (dynamic_cast<ui::PopTipView*>(v.get())) v->setHidden(true);
}

void KSSocialShareEditView::layoutSubviews() {
  View::layoutSubviews();
  bool landscape = isLandscape();
  if (KSSocialUtility::isPad()) {
    // The bounds come first, as applyFrames computes from them. The centre is in the superview's
    // coordinates, hence its origin is added: a superview of 1024 by 768 at 0, 0 gives 512, 384.
    setBounds(landscape ? ui::Rect(0, 0, 640, 550) : ui::Rect(0, 0, 550, 640));
    if (superview()) {
      ui::Rect sb = superview()->bounds();
      setCenter({sb.origin.x + sb.size.width / 2, sb.origin.y + sb.size.height / 2});
    }
  }
  if (landscape) setHorizontalFrame();
  else setVerticalFrame();
}

void KSSocialShareEditView::setHorizontalFrame() { applyFrames(true); }
void KSSocialShareEditView::setVerticalFrame() { applyFrames(false); }

void KSSocialShareEditView::applyFrames(bool landscape) {
  const bool pad = KSSocialUtility::isPad();
  const bool phoneLand = !pad && landscape;
  const double W = bounds().size.width, H = bounds().size.height;
  // Room for the status bar on a phone from system 7 on, unless the bar is hidden. An upright
  // phone then has a header of 20 + 44 = 64, one in landscape 20 + 32 = 52; a pad stays at 44.
  const double T = !pad && KSSocialSystemAtLeast7() && !config()->isStatusBarHidden ? 20 : 0;
  auto set = [this](int tag, ui::Rect r) {
    if (auto* v = viewWithTag(tag)) v->setFrame(r);
  };
  double h0 = pad ? 44 : (phoneLand ? T + 32 : T + 44);
  set(kHeaderBar, {0, 0, W, h0});
  set(kContent, {0, h0, W, H - h0});
  set(kHeaderLine, {0, h0 - 1, W, 2});
  set(kTitle, {(W - 170) / 2, pad ? 12 : (phoneLand ? T + 6 : T + 12), 170, 20});
  if (pad) {
    set(kCancel, {16, 6, 61, 32});
    set(kShare, {W - 77, 6, 61, 32});
  } else {
    set(kCancel, {10, phoneLand ? T + 4 : T + 6, 61, phoneLand ? 24.0 : 32.0});
    set(kShare, {W - 71, phoneLand ? T + 4 : T + 6, 61, phoneLand ? 24.0 : 32.0});
  }
  ui::Rect input = pad ? ui::Rect(16, 12, W - 32, landscape ? 159 : 247)
                       : (phoneLand ? ui::Rect(10, 5, W - 20, 68) : ui::Rect(10, 11, W - 20, 149));
  set(kInputBox, input);
  const double iw = input.size.width, ih = input.size.height, iy = input.origin.y;
  ui::Rect thumb = pad ? ui::Rect(iw - 97, 10, 87, 113)
                       : (phoneLand ? ui::Rect(iw - 50, 4, 40, 48) : ui::Rect(iw - 73, 10, 63, 78));
  set(kThumbnail, thumb);
  const double tw = thumb.size.width, th = thumb.size.height;
  set(kThumbFrame, {-2, -2, tw + 4, th + 4});
  set(kImageButton, thumb);
  bool badgeLow = (!pad && !landscape) || (pad && !landscape);
  set(kImageBadge, {tw - 22, th - (badgeLow ? 23 : 22), 20, 20});
  double bottom = phoneLand ? 22 : 30;
  // Follows hasImage, not showImage, so switching the picture off does not rewrap the text. On an
  // upright phone 320 wide the box is 300 wide and the text 227, ending where the thumbnail
  // begins.
  double textWidth = hasImage ? iw - (pad ? 107 : (phoneLand ? 70 : 73)) : iw;
  set(kTextView, {0, 0, textWidth, ih - bottom});
  // Has to follow the input box's new frame, because the label is placed from the box's size.
  updateCharCount();
  if (auto* loc = find<ui::Button>(kLocation)) {
    ui::Size s = measure(loc->currentTitle(), loc->titleLabel()->font());
    loc->setFrame({8, ih - (phoneLand ? 20 : 23), s.width + 20, s.height + 4});
  }
  const double ch = H - h0;
  set(kShareTo, {24, iy + ih + 24, 500, 14});
  // The pad's table does not scroll, so it is made as tall as its rows: four platforms give 220.
  // The 55 has to match tableView_heightForRowAtIndexPath.
  if (pad) set(kTable, {16, iy + ih + 50, W - 32, static_cast<double>(supportPlatforms.size()) * 55});
  else {
    // On an upright phone of 320 by 480 with T at 20, ch is 480 - 64 = 416 and top is 11 + 149 +
    // 12 = 172, so the table is 416 - 172 - 13 = 231 high.
    double top = iy + ih + (phoneLand ? 13 : 12);
    set(kTable, {10, top, W - 20, ch - top - 13});
  }
  // The background is the table's sibling, not its child, so it has to be given the same frame
  // separately.
  if (auto* table = find<ui::TableView>(kTable); table && tableBackground_) tableBackground_->setFrame(table->frame());
  if (hasImage) {
    find<ui::ImageView>(kThumbnail)->setHighlighted(showImage);
    find<ui::ImageView>(kImageBadge)->setHighlighted(showImage);
  }
}

// Looked up at each call and not stored, so a token that is no longer valid counts as unbound at
// the next reload or tap.
bool KSSocialShareEditView::isBound(const std::string& platform) const {
  auto info = KSSocialUserVector::defaultUserVector()->getUserInfoWithPlatformType(platform);
  return info && info->isTokenInfoValid();
}

long KSSocialShareEditView::tableView_numberOfRowsInSection(ui::TableView&, long) {
  return static_cast<long>(supportPlatforms.size());
}

std::optional<double> KSSocialShareEditView::tableView_heightForRowAtIndexPath(ui::TableView&, ui::IndexPath) {
  return KSSocialUtility::isPad() ? 55 : 66;
}

// Makes a new cell at each call, so nothing is carried over from another row. Binding,
// selectedPlatforms and isShareing are read as they are now, which is why other methods change
// them first and reload afterwards.
ui::TableViewCellPtr KSSocialShareEditView::tableView_cellForRowAtIndexPath(ui::TableView& t, ui::IndexPath ip) {
  const bool pad = KSSocialUtility::isPad();
  const std::string& key = supportPlatforms.at(static_cast<size_t>(ip.row));
  auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::subtitle, "platformCell");
  cell->setFrame({0, 0, t.bounds().size.width, pad ? 55.0 : 66.0});
  bool bound = isBound(key);
  auto info = KSSocialUserVector::defaultUserVector()->getUserInfoWithPlatformType(key);
  cell->imageView()->setImage(bundleImage("platform_icon/KSSocialSharePlatformIcon_" + key + (bound ? "" : "_gray") + ".png"));
  cell->imageView()->setFrame({10, 10, 41, 41});
  cell->textLabel()->setText(displayName(key));
  cell->textLabel()->setFont(ui::Font::systemFontOfSize(16));
  cell->textLabel()->setTextColor(ui::Color::white(51.0 / 255, 1));
  cell->textLabel()->setBackgroundColor(ui::Color::clear());
  std::string name = info && info->userName ? *info->userName : "";
  cell->detailTextLabel()->setText(bound ? (name.empty() ? "已绑定" : name) : "未绑定");
  cell->detailTextLabel()->setFont(ui::Font::systemFontOfSize(12));
  cell->detailTextLabel()->setTextColor(ui::Color::white(140.0 / 255, 1));
  auto sw = std::make_shared<KSSocialSwitch>(ui::Rect(0, 0, 64, 28));
  sw->setTag(static_cast<int>(ip.row));
  std::weak_ptr<View> weakSelf = weak_from_this();
  // The action belongs to the switch, so a shared pointer captured here would make the switch own
  // itself. The raw pointer is valid whenever the switch runs its action.
  KSSocialSwitch* raw = sw.get();
  sw->addTarget_action_forControlEvents(this, [weakSelf, raw](ui::Control&, unsigned) {
    if (auto self = std::static_pointer_cast<KSSocialShareEditView>(weakSelf.lock())) self->switchChanged(*raw);
  }, ui::ControlEventValueChanged);
  sw->setBackgroundImage(bundleImage("editmodal/KSSocialShareEditSwitchBackground.png"));
  sw->setKnobImage(bundleImage("editmodal/KSSocialShareEditSwitch.png"));
  sw->setOverlayImage(bundleImage("editmodal/KSSocialShareEditSwitchFrame.png"));
  sw->setKnobOffset({37, 0});
  sw->setCornerRadius(15);
  sw->setClipsToBounds(true);
  sw->setOn(bound && contains(selectedPlatforms, key));
  sw->setEnabled(!isShareing);
  cell->accessoryView = sw;
  if (ip.row + 1 < static_cast<long>(supportPlatforms.size())) {
    auto sep = std::make_shared<ui::ImageView>(stretched("editmodal/KSSocialShareEditCellLine.png", {2, 0, 2, 0}));
    sep->setFrame({5, pad ? 54.0 : 65.0, cell->bounds().size.width - 10, 2});
    sep->setAutoresizingMask(ui::AutoresizingFlexibleLeftMargin | ui::AutoresizingFlexibleWidth |
                             ui::AutoresizingFlexibleRightMargin);
    cell->addSubview(sep);
  }
  cell->selectionStyle = ui::TableViewCellSelectionStyle::none;
  cell->setBackgroundColor(ui::Color::clear());
  return cell;
}

// Keeps the switch and selectedPlatforms in step: a refused change sets the switch back before
// returning. While isAuthing is true, changes in both directions are refused.
void KSSocialShareEditView::switchChanged(KSSocialSwitch& s) {
  if (s.tag() < 0 || s.tag() >= static_cast<int>(supportPlatforms.size())) return;
  const std::string p = supportPlatforms[static_cast<size_t>(s.tag())];
  if (!s.isOn()) {
    if (isAuthing) return s.setOn(true);
    // Takes out every equal entry, so a platform that was added twice is gone after one tap.
    selectedPlatforms.erase(std::remove(selectedPlatforms.begin(), selectedPlatforms.end(), p), selectedPlatforms.end());
  } else {
    if (isAuthing) return s.setOn(false);
    // An unbound platform is not selected yet: its switch goes back off and the delegate is asked
    // to open the binding, or a notice appears when there is no network.
    // updateStatusForAddPlatform can select the platform afterwards.
    if (!isBound(p)) {
      s.setOn(false);
      if (!KSSocialUtility::isExistenceNetwork()) return showMessage("目前没有网络，无法分享");
      auto d = delegate.lock();
      if (d && d->responds(KSSocialShareEditViewDelegate::OpenAuth)) d->editViewOpenAuthWithPlatform(p);
      return;
    }
    s.setOn(true);
    selectedPlatforms.push_back(p);
    if (p == "qqdenglu") showInputLimitTip();
  }
  updateCharCount();
  updateShareTip();
}

// Rebuilds a single row from the current state. A platform without a row is ignored, so callers
// need not check.
void KSSocialShareEditView::reloadRowOf(const std::string& platform) {
  auto it = std::find(supportPlatforms.begin(), supportPlatforms.end(), platform);
  if (it == supportPlatforms.end()) return;
  ui::IndexPath ip{0, static_cast<long>(it - supportPlatforms.begin())};
  find<ui::TableView>(kTable)->reloadRowsAtIndexPaths_withRowAnimation({ip}, ui::TableViewRowAnimation::none);
}

// Sets the starting selection: with no platform given, the bound ones in row order; otherwise the
// given one, without testing its binding. It appends to selectedPlatforms and does not clear it,
// so a second call would add entries again.
void KSSocialShareEditView::firstLoadPlatform(const std::optional<std::string>& platform) {
  if (!platform) {
    for (const auto& p : supportPlatforms)
      if (isBound(p)) selectedPlatforms.push_back(p);
    find<ui::TableView>(kTable)->reloadData();
  } else {
    selectedPlatforms.push_back(*platform);
    reloadRowOf(*platform);
  }
  updateCharCount();
  updateShareTip();
}

// Selects a platform without a tap on its switch. The entry is added before the reload, because
// the rebuilt row reads selectedPlatforms to set its switch.
void KSSocialShareEditView::updateStatusForAddPlatform(const std::string& platform) {
  selectedPlatforms.push_back(platform);
  reloadRowOf(platform);
  if (platform == "qqdenglu") showInputLimitTip();
  updateCharCount();
  updateShareTip();
}

// Rebuilt from the whole list, so the names stand in the order of selection, with a comma before
// each but the first. An empty selection leaves the bare heading.
void KSSocialShareEditView::updateShareTip() {
  std::string text = "分享到：";
  for (size_t i = 0; i < selectedPlatforms.size(); ++i) text += (i ? "，" : "") + displayName(selectedPlatforms[i]);
  if (auto* label = find<ui::Label>(kShareTo)) label->setText(text);
}

// One tip at a time: while a tip is among the subviews, even a hidden one, the call does nothing.
void KSSocialShareEditView::showInputLimitTip() {
  for (const auto& v : subviews())
    if (dynamic_cast<ui::PopTipView*>(v.get())) return;
  auto tip = std::make_shared<ui::PopTipView>("分享至QQ空间上限为80个字");
  tip->bubbleColor = ui::Color::rgba(0, 0, 0, 0.5);
  tip->textColor = ui::Color::whiteColor();
  tip->presentPointingAtView_inView_animated(find<ui::View>(kCount), this, true);
  // Held weakly, so the timer does not keep the tip alive and a tip that is gone before the 2
  // seconds end is skipped. tipTimer_ lets the destructor stop the timer.
  std::weak_ptr<ui::PopTipView> weakTip = tip;
  tipTimer_ = fnd::RunLoop::main().scheduleTimer(2.0, false, [weakTip](fnd::Timer&) {
    if (auto t = weakTip.lock()) t->dismissAnimated(true);
  });
}
