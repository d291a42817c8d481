// A button whose background colour follows its state: a colour per control
// state (0 normal, 1 highlighted, 4 selected), kept under "state_%d", and a
// name callers may use as a label. Main thread only, as every view.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/core/util/button_colors.h"
#include "platform/ui/button.h"

class KQWButton : public platform::ui::Button {
 public:
  using Color = platform::ui::Color;

  KQWButton() : KQWButton(platform::ui::Rect()) {}
  explicit KQWButton(const platform::ui::Rect& frame);
  // The platform's button factory, answering a KQWButton.
  static std::shared_ptr<KQWButton> buttonWithType(platform::ui::ButtonType type);

  // "state_%d".
  static std::string keyForState(int state) { return KQWButtonColors::keyForState(state); }
  // For state 0 the background changes at once.
  void setBackgroundColor_forState(Color color, int state);
  std::optional<Color> backgroundColorForState(int state) const;
  // After the button's own handling: the highlighted colour while
  // highlighted (when stored), else the selected colour when selected, else
  // the normal one.
  void setHighlighted(bool on) override;
  // After the button's own handling: the selected colour (when stored and
  // on), else the normal one.
  void setSelected(bool on) override;

  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }

 private:
  void show(const std::optional<Color>& color);
  KQWButtonColors colors_;
  std::string name_;
};
