// The background colours of a button by control state (0 normal,
// 1 highlighted, 4 selected), and which one the button shows. The button
// view holds one of these and applies the answers to its background.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "platform/ui/color.h"

class KQWButtonColors {
 public:
  using Color = platform::ui::Color;

  // "state_%d".
  static std::string keyForState(int state);
  // Stores the colour; answers the background to show at once (for state 0).
  std::optional<Color> setBackgroundColor_forState(Color color, int state);
  std::optional<Color> backgroundColorForState(int state) const;
  // The background after the highlight changed to `flag`.
  std::optional<Color> backgroundForHighlighted(bool flag, bool selected) const;
  // The background after the selection changed to `flag`.
  std::optional<Color> backgroundForSelected(bool flag) const;

 private:
  std::map<std::string, Color> colors_;
};
