/*
 * Routes a tap on one radio button to its group through two process-wide tables: group id to
 * observer, and a list of buttons. Both hold weak references, so entries can go dead and are swept
 * when the tables are used. A tap selects the inner button, then buttonSelected tells the observer
 * and clears the rest of the group. A button takes part in that clearing once init or
 * registerInstance has put it in the list.
 */
#include "app/ViewControllers/TaskViewController/kqw_radio_button.h"

#include <map>
#include <vector>

#include "app/screens/base/kqw_view_controller.h"

namespace ui = platform::ui;

namespace {

std::map<std::string, std::weak_ptr<KQWRadioButtonDelegate>>& observers() {
  // Allocated on first use and never destroyed, so the table can still be reached while other
  // statics are torn down at exit.
  static auto* table = new std::map<std::string, std::weak_ptr<KQWRadioButtonDelegate>>();
  return *table;
}

std::vector<std::weak_ptr<KQWRadioButton>>& buttons() {
  static auto* list = new std::vector<std::weak_ptr<KQWRadioButton>>();
  return *list;
}

// The living buttons in order of creation; the dead are dropped.
std::vector<std::shared_ptr<KQWRadioButton>> livingButtons() {
  std::vector<std::shared_ptr<KQWRadioButton>> alive;
  // One pass both purges and collects. The strong pointers in the result keep the buttons alive
  // for as long as the caller holds it.
  std::erase_if(buttons(), [&](const std::weak_ptr<KQWRadioButton>& w) {
    auto b = w.lock();
    if (!b) return true;
    alive.push_back(std::move(b));
    return false;
  });
  return alive;
}

}  // namespace

KQWRadioButton::KQWRadioButton() : View(ui::Rect(0, 0, 22, 22)) { defaultInit(); }

void KQWRadioButton::defaultInit() {
  button_ = ui::Button::buttonWithType(ui::ButtonType::custom);
  button_->setFrame(ui::Rect(0, 0, 22, 22));
  button_->adjustsImageWhenHighlighted = false;
  button_->setImage_forState(KQWResourceImage("chocie0"), ui::ControlStateNormal);
  button_->setImage_forState(KQWResourceImage("choice1"), ui::ControlStateSelected);
  button_->addTarget_action_forControlEvents(
      this, [this](ui::Control& sender, unsigned) { handleButtonTap(sender); }, ui::ControlEventTouchUpInside);
  addSubview(button_);
}

std::shared_ptr<KQWRadioButton> KQWRadioButton::init() {
  // Registration cannot move into the constructor: the list takes a weak_ptr, and the shared owner
  // exists only once make_shared has returned.
  auto b = std::make_shared<KQWRadioButton>();
  registerInstance(b);
  return b;
}

std::shared_ptr<KQWRadioButton> KQWRadioButton::initWithGroupId_index(const std::string& groupId, uint64_t index) {
  auto b = init();
  b->groupId_ = groupId;
  b->index_ = index;
  return b;
}

void KQWRadioButton::addObserverForGroupId_observer(const std::string& groupId,
                                                    const std::shared_ptr<KQWRadioButtonDelegate>& observer) {
  auto& table = observers();
  // Runs before the early return, so even an ignored call sweeps out dead observers.
  std::erase_if(table, [](const auto& entry) { return entry.second.expired(); });
  if (groupId.empty() || !observer) return;
  table[groupId] = observer;
}

void KQWRadioButton::registerInstance(const std::shared_ptr<KQWRadioButton>& button) {
  if (!button) return;
  // Called for its side effect: without the sweep the list would grow with each button ever made.
  livingButtons();
  buttons().push_back(button);
}

size_t KQWRadioButton::registeredCount() { return livingButtons().size(); }

void KQWRadioButton::buttonSelected(KQWRadioButton& b) {
  auto keep = b.weak_from_this().lock();  // an observer may drop the button's page
  // A copy, because the observer runs in between and may change the button's group id.
  const std::string group = b.groupId_;
  auto& table = observers();
  auto it = table.find(group);
  if (it != table.end()) {
    if (auto observer = it->second.lock()) observer->radioButtonSelectedAtIndex_inGroup(b.index_, group);
    else table.erase(it);
  }
  // The list is taken after the observer has run, so buttons it created or dropped are accounted
  // for. Empty ids match each other too.
  for (const auto& other : livingButtons())
    if (other.get() != &b && other->groupId_ == group) other->otherButtonSelected(b);
}

void KQWRadioButton::handleButtonTap(ui::Control&) {
  // Selecting does not toggle: a tap on the chosen button leaves it chosen and tells the observer
  // again.
  button_->setSelected(true);
  buttonSelected(*this);
}

void KQWRadioButton::otherButtonSelected(KQWRadioButton&) {
  if (button_->isSelected()) button_->setSelected(false);
}
