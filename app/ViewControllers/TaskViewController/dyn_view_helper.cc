/*
 * Builds two pop-up views, draws the QR code that one of them shows, opens the share menu and
 * works out how far a page moves up for the keyboard. Both pop-ups take their button from one
 * helper, which runs the caller's callback on a tap; removing the view is left to that callback.
 * The views are returned without a parent, so the caller adds them to its own. The shared helper
 * object has no state, so calls don't affect one another through it.
 */
#include "app/ViewControllers/TaskViewController/dyn_view_helper.h"

#include <qrencode.h>

#include <algorithm>

#include "app/screens/base/kqw_view_controller.h"
#include "kits/social/KSSocialShareContent.h"
#include "platform/ui/alert.h"
#include "kits/social/KSSocialShareSDK_Internal.h"
#include "kits/social/KSSocialShareTheme.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/text_input.h"
#include "platform/ui/view_controller.h"

namespace ui = platform::ui;

namespace {
const ui::Color kOrange = ui::Color::rgb255(255, 127, 0);

// The callback is copied into the button's action and lives as long as that action. An empty
// callback is allowed: the tap then does nothing.
std::shared_ptr<ui::Button> closeButton(const ui::Rect& frame, const std::string& title, std::function<void()> hide) {
  auto b = std::make_shared<ui::Button>(frame);
  b->setBackgroundColor(kOrange);
  b->setTitle_forState(title, ui::ControlStateNormal);
  b->setTitleColor_forState(ui::Color::whiteColor(), ui::ControlStateNormal);
  b->addTarget_action_forControlEvents(nullptr, [hide](ui::Control&, unsigned) {
    if (hide) hide();
  }, ui::ControlEventTouchUpInside);
  return b;
}
}  // namespace

std::shared_ptr<DynViewHelper> DynViewHelper::shared() {
  static auto* helper = new std::shared_ptr<DynViewHelper>(std::make_shared<DynViewHelper>());
  return *helper;
}

std::shared_ptr<ui::View> DynViewHelper::getEWMViewWithLink_andDelegate(const std::string& link, std::function<void()> hide) {
  auto v = std::make_shared<ui::View>(ui::Rect(40, 40, 240, 300));
  auto caption = std::make_shared<ui::Label>(ui::Rect(20, 10, 220, 40));
  caption->setFont(ui::Font::systemFontOfSize(19));
  caption->setText("当面扫描二维码招募随从");
  auto image = std::make_shared<ui::ImageView>(ui::Rect(40, 60, 160, 160));
  // For an empty link or a failed encoding this sets a null image; the caption and the button are
  // still there.
  image->setImage(KQWQRCodeImage(link, 160));
  v->addSubview(caption);
  v->addSubview(image);
  v->addSubview(closeButton(ui::Rect(20, 240, 200, 40), "关闭", std::move(hide)));
  return v;
}

std::shared_ptr<ui::View> DynViewHelper::getScoreHelpWithText_andDelegate(const std::string& text, std::function<void()> hide) {
  auto v = std::make_shared<ui::View>(ui::Rect(0, 0, 260, 400));
  v->setBackgroundColor(ui::Color::whiteColor());
  auto title = std::make_shared<ui::Label>(ui::Rect(0, 0, 260, 40));
  title->setFont(ui::Font::systemFontOfSize(20));
  title->setTextAlignment(ui::TextAlignment::center);
  title->setText("新手问答");
  auto line = std::make_shared<ui::View>(ui::Rect(0, 39, 260, 1));
  line->setBackgroundColor(ui::Color::gray());
  auto body = std::make_shared<ui::TextView>(ui::Rect(0, 60, 260, 280));
  body->editable = false;
  body->setBackgroundColor(ui::Color::whiteColor());
  body->font = ui::Font::systemFontOfSize(19);
  body->setText(text);
  v->addSubview(title);
  v->addSubview(line);
  v->addSubview(body);
  v->addSubview(closeButton(ui::Rect(0, 350, 260, 40), "知道了", std::move(hide)));
  return v;
}

ui::ImagePtr KQWQRCodeImage(const std::string& link, int side) {
  if (link.empty() || side <= 0) return nullptr;
  // Version 0 lets libqrencode pick the smallest symbol that holds the link, so the width is known
  // only afterwards. The last argument keeps upper and lower case apart, which matters in a link's
  // path.
  QRcode* code = QRcode_encodeString(link.c_str(), 0, QR_ECLEVEL_L, QR_MODE_8, 1);
  if (!code) return nullptr;
  const int w = code->width;
  // The 6 is the margin of 3 modules on both sides. A 21-module code at side 160 gives 160 / 27,
  // about 5.93 pixels a module: x = 17 falls in column -1 (margin), x = 18 in column 0, x = 142 in
  // column 20 and x = 143 in the margin again.
  const double module = double(side) / (w + 6);
  std::vector<uint8_t> rgba(size_t(side) * size_t(side) * 4, 0);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      const int col = int(x / module) - 3, row = int(y / module) - 3;
      if (col < 0 || row < 0 || col >= w || row >= w) continue;
      // Only the lowest bit of a module byte tells black from white; libqrencode uses the others
      // for flags about the module's role.
      if (!(code->data[row * w + col] & 1)) continue;
      uint8_t* p = &rgba[(size_t(y) * side + x) * 4];
      p[0] = p[1] = p[2] = 0;
      p[3] = 255;
    }
  QRcode_free(code);
  return ui::Image::fromRGBA(side, side, std::move(rgba), true);
}

void KQWShowShareMenu(const std::string& link) {
  auto content = KSSocialShareContent::shareContentWithDescription_url_title("小伙伴们，快来下载VeskarWovenlot吧！", link,
                                                                             "VeskarWovenlot");
  auto cov = KQWResourceImage("cov");
  content->addImageWithThumbImage_imageSource(cov, cov);
  KSSocialShareTheme::setShareMenuStyle(0);
  // The result callback is empty, so a cancelled or failed share shows no message from here.
  KSSocialShareSDK_Internal::
      showShareMenuWithShareContent_displayPlatforms_hideMultiShare_supportedInterfaceOrientations_isStatusBarHidden_targetViewForPad_uiDelegate_result(
          content, {"sinaweibo", "kaixin", "qqweibo", "qqdenglu", "renren", "weixin_session", "sms", "email"}, true,
          ui::InterfaceOrientationMaskPortrait | ui::InterfaceOrientationMaskLandscapeLeft |
              ui::InterfaceOrientationMaskLandscapeRight,
          false, nullptr, {}, [](int, const std::string&, const KSSocialError*) {});
}

double KQWKeyboardLift(const ui::View& field, const ui::Rect& r, const ui::Rect& keyboard, double topLimit,
                       double margin) {
  if (keyboard.height() <= 0) return 0;
  const ui::Rect w = field.convertRect_toView(r, nullptr);
  // With the rect's top at 400, height 30, margin 5 and the keyboard at 352, 83 points are covered
  // and the page moves by 83.
  const double covered = w.origin.y + w.height() + margin - keyboard.origin.y;
  if (covered <= 0) return 0;
  // The top limit wins over the bottom edge. A rect at 100 with height 300 is covered by 53, but
  // with a top limit of 64 the lift is 36. A rect already above the limit gives a negative term,
  // which becomes 0.
  return std::max(0.0, std::min({covered, keyboard.height(), w.origin.y - topLimit}));
}
