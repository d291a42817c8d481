#include "kits/social/KSSocialShareTheme.h"

#include "kits/social/KSSocialConfig.h"
#include "kits/social/KSSocialError.h"
#include "kits/social/KSSocialUtility.h"

namespace ui = platform::ui;

namespace {
std::shared_ptr<KSSocialConfig> config() { return KSSocialConfig::currentConfig(); }

// The kit is registered; else the 1000 alert.
bool available() {
  if (config()->isSDKAvailable()) return true;
  KSSocialUtility::showErrorAlertWithError(
      KSSocialError::errorWithErrorCode_errorMsg(1000, "组件还没有进行初始化"));
  return false;
}

void setImage(const char* key, ui::ImagePtr image) {
  if (image) config()->theme[key] = image;
}
void setColor(const char* key, std::optional<ui::Color> c) {
  if (c) config()->theme[key] = *c;
}
void setBundleImage(const char* key, const char* path) {
  setImage(key, KSSocialUtility::getSourceImage_inBundle(path, config()->imageBundleName));
}

// The entries both themes share.
void buildCommonDefaults() {
  auto c = config();
  c->theme["kss_color_headerBackground"] =
      KSSocialUtility::isPad() ? ui::Color::white(1, 0.97) : ui::Color::white(246.0 / 255, 1);
  c->theme["kss_color_headerTitle"] = ui::Color::black();
  setBundleImage("kss_image_goBack", "authorizemodal/KSSocialAuthorizeReturnButton.png");
  c->theme["kss_corner_flag"] = true;
  c->theme["kss_shade_layer_alpha"] = 0.26;
  c->theme["kss_status_bar_style"] = 0L;
}
}  // namespace

void KSSocialShareTheme::buildDefaultTheme() {
  buildCommonDefaults();
  setBundleImage("kss_image_headerButton", "editmodal/KSSocialShareEditButton.png");
  config()->theme["kss_color_headerButtonTitle"] = ui::Color::black();
  config()->theme["kss_style_menu"] = std::string("0");
}

void KSSocialShareTheme::setHeaderThemeWithBackgroundColor_headerTitleColor_buttonImage_buttonTitleColor(
    std::optional<ui::Color> background, std::optional<ui::Color> title, ui::ImagePtr buttonImage,
    std::optional<ui::Color> buttonTitle) {
  if (!available()) return;
  setColor("kss_color_headerBackground", background);
  setColor("kss_color_headerTitle", title);
  setImage("kss_image_headerButton", std::move(buttonImage));
  setColor("kss_color_headerButtonTitle", buttonTitle);
}

void KSSocialShareTheme::setAuthorizeViewThemeWithGoBackImage(ui::ImagePtr image) {
  if (!available()) return;
  setImage("kss_image_goBack", std::move(image));
}

void KSSocialShareTheme::setShareMenuStyle(int style) {
  if (!available()) return;
  config()->theme["kss_style_menu"] = std::to_string(style);
}

void KSSocialShareTheme::setLayerRoundCorner(bool on) { config()->theme["kss_corner_flag"] = on; }
void KSSocialShareTheme::setStatusBarStyle(long style) {
  config()->theme["kss_status_bar_style"] = style;
}
void KSSocialShareTheme::setShadeLayerAlpha(double alpha) {
  config()->theme["kss_shade_layer_alpha"] = static_cast<double>(static_cast<float>(alpha));
}

void KSSocialLoginTheme::buildDefaultTheme() { buildCommonDefaults(); }

void KSSocialLoginTheme::setHeaderThemeWithBackgroundColor_headerTitleColor_goBackImage(
    std::optional<ui::Color> background, std::optional<ui::Color> title, ui::ImagePtr goBack) {
  if (!available()) return;
  setColor("kss_color_headerBackground", background);
  setColor("kss_color_headerTitle", title);
  setImage("kss_image_goBack", std::move(goBack));
}

void KSSocialLoginTheme::setLayerRoundCorner(bool on) { KSSocialShareTheme::setLayerRoundCorner(on); }
void KSSocialLoginTheme::setStatusBarStyle(long s) { KSSocialShareTheme::setStatusBarStyle(s); }
void KSSocialLoginTheme::setShadeLayerAlpha(double a) { KSSocialShareTheme::setShadeLayerAlpha(a); }
