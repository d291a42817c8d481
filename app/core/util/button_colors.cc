/*
 * Keeps each colour in a map under its state's text key and answers which one applies after a
 * change. Nothing is drawn here: the setter and the lookups hand a colour back and the caller
 * applies it. An empty lookup means that no colour is stored for that state.
 */
#include "app/core/util/button_colors.h"

std::string KQWButtonColors::keyForState(int state) { return "state_" + std::to_string(state); }

std::optional<KQWButtonColors::Color> KQWButtonColors::setBackgroundColor_forState(Color color,
                                                                                   int state) {
  colors_[keyForState(state)] = color;
  if (state == 0) return color;
  return std::nullopt;
}

std::optional<KQWButtonColors::Color> KQWButtonColors::backgroundColorForState(int state) const {
  auto it = colors_.find(keyForState(state));
  if (it == colors_.end()) return std::nullopt;
  return it->second;
}

std::optional<KQWButtonColors::Color> KQWButtonColors::backgroundForHighlighted(bool flag,
                                                                               bool selected) const {
  auto highlighted = backgroundColorForState(1);
  if (highlighted && flag) return highlighted;
  // Also reached when `flag` is true but state 1 has no colour, so a press then gives the selected
  // or normal colour instead.
  return selected ? backgroundColorForState(4) : backgroundColorForState(0);
}

std::optional<KQWButtonColors::Color> KQWButtonColors::backgroundForSelected(bool flag) const {
  auto selected = backgroundColorForState(4);
  if (selected && flag) return selected;
  return backgroundColorForState(0);
}
