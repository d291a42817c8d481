// Radio buttons in named groups: choosing one button deselects the other
// buttons of its group, wherever they are shown, and tells the group's one
// observer the chosen index. The class keeps the groups; it holds neither
// the buttons nor the observers, and forgets those that are gone. Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/button.h"
#include "platform/ui/view.h"

class KQWRadioButtonDelegate {
 public:
  virtual ~KQWRadioButtonDelegate() = default;
  virtual void radioButtonSelectedAtIndex_inGroup(uint64_t index, const std::string& groupId) = 0;
};

class KQWRadioButton : public platform::ui::View {
 public:
  // A new registered button of the group (22 × 22).
  static std::shared_ptr<KQWRadioButton> initWithGroupId_index(const std::string& groupId, uint64_t index);
  // A new registered button without group.
  static std::shared_ptr<KQWRadioButton> init();

  // The group's observer (replacing an earlier one); ignored for an empty id
  // or no observer.
  static void addObserverForGroupId_observer(const std::string& groupId,
                                             const std::shared_ptr<KQWRadioButtonDelegate>& observer);
  static void registerInstance(const std::shared_ptr<KQWRadioButton>& button);
  // Tells the group's observer, then deselects the group's other buttons.
  static void buttonSelected(KQWRadioButton& button);
  // Buttons alive in the class's list (dead ones are dropped as met).
  static size_t registeredCount();

  KQWRadioButton();
  void handleButtonTap(platform::ui::Control& sender);
  void otherButtonSelected(KQWRadioButton& selected);
  bool isChosen() const { return button_->isSelected(); }
  const std::string& groupId() const { return groupId_; }
  void setGroupId(std::string id) { groupId_ = std::move(id); }
  uint64_t index() const { return index_; }
  void setIndex(uint64_t i) { index_ = i; }
  platform::ui::Button& button() { return *button_; }

 private:
  void defaultInit();
  std::string groupId_;
  uint64_t index_ = 0;
  std::shared_ptr<platform::ui::Button> button_;
};
