// The look of the kit's screens: entries of the configuration's theme,
// filled by the share or the login defaults and changed by the setters.
#pragma once

#include <optional>

#include "platform/ui/color.h"
#include "platform/ui/image.h"

class KSSocialShareTheme {
 public:
  static void buildDefaultTheme();
  // Each given value replaces its entry; the kit must be registered (1000).
  static void setHeaderThemeWithBackgroundColor_headerTitleColor_buttonImage_buttonTitleColor(
      std::optional<platform::ui::Color> background, std::optional<platform::ui::Color> title,
      platform::ui::ImagePtr buttonImage, std::optional<platform::ui::Color> buttonTitle);
  static void setAuthorizeViewThemeWithGoBackImage(platform::ui::ImagePtr image);
  static void setShareMenuStyle(int style);
  static void setLayerRoundCorner(bool on);
  static void setStatusBarStyle(long style);
  static void setShadeLayerAlpha(double alpha);
};

class KSSocialLoginTheme {
 public:
  static void buildDefaultTheme();
  static void setHeaderThemeWithBackgroundColor_headerTitleColor_goBackImage(
      std::optional<platform::ui::Color> background, std::optional<platform::ui::Color> title,
      platform::ui::ImagePtr goBack);
  static void setLayerRoundCorner(bool on);
  static void setStatusBarStyle(long style);
  static void setShadeLayerAlpha(double alpha);
};
