/*
 * Joins the platform button to the colour table: each state change first runs the base class
 * handling, then asks the table for a colour and applies it through show.
 */
#include "app/core/util/kqw_button.h"

#include "platform/foundation/thread_check.h"

KQWButton::KQWButton(const platform::ui::Rect& frame) : platform::ui::Button(frame) {}

std::shared_ptr<KQWButton> KQWButton::buttonWithType(platform::ui::ButtonType type) {
  auto b = std::make_shared<KQWButton>();
  b->setButtonType(type);
  return b;
}

void KQWButton::show(const std::optional<Color>& color) {
  // A state without a colour shows no background.
  setBackgroundColor(color);
}

void KQWButton::setBackgroundColor_forState(Color color, int state) {
  FQ_DCHECK_MAIN_THREAD();
  // An empty answer leaves the present background alone; passing it to show would clear it.
  if (auto shown = colors_.setBackgroundColor_forState(color, state)) setBackgroundColor(*shown);
}

std::optional<KQWButton::Color> KQWButton::backgroundColorForState(int state) const {
  return colors_.backgroundColorForState(state);
}

void KQWButton::setHighlighted(bool on) {
  FQ_DCHECK_MAIN_THREAD();
  platform::ui::Button::setHighlighted(on);
  // Asks for the selection as well, so that releasing a selected button returns to its selected
  // colour rather than the normal one.
  show(colors_.backgroundForHighlighted(on, isSelected()));
}

void KQWButton::setSelected(bool on) {
  FQ_DCHECK_MAIN_THREAD();
  platform::ui::Button::setSelected(on);
  show(colors_.backgroundForSelected(on));
}
