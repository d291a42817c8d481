/*
 * Builds bar items and keeps a navigation item's sides up to date. Each factory fills the fields
 * of its own kind of item and leaves the rest at their defaults, which displayTitle later relies
 * on to choose between the title and the system item. The single-item setters replace a whole side
 * and then report through changed(), so a listener reads the new state.
 */
#include "platform/ui/bar_items.h"
#include "platform/ui/system_texts.h"

namespace platform::ui {

std::shared_ptr<BarButtonItem> BarButtonItem::initWithTitle_style_action(const std::string& title,
                                                                        BarButtonItemStyle style,
                                                                        Action action) {
  auto i = std::make_shared<BarButtonItem>();
  i->title = title;
  i->style = style;
  i->action = std::move(action);
  return i;
}

// Neither title nor systemItem is set, so displayTitle gives an empty string for such an item
// until one of them is assigned.
std::shared_ptr<BarButtonItem> BarButtonItem::initWithImage_style_action(ImagePtr image,
                                                                        BarButtonItemStyle style,
                                                                        Action action) {
  auto i = std::make_shared<BarButtonItem>();
  i->image = std::move(image);
  i->style = style;
  i->action = std::move(action);
  return i;
}

std::shared_ptr<BarButtonItem> BarButtonItem::initWithBarButtonSystemItem_action(
    BarButtonSystemItem s, Action action) {
  auto i = std::make_shared<BarButtonItem>();
  i->systemItem = s;
  i->action = std::move(action);
  return i;
}

// No action is taken here: activate does nothing for this item unless one is assigned afterwards.
std::shared_ptr<BarButtonItem> BarButtonItem::initWithCustomView(std::shared_ptr<View> view) {
  auto i = std::make_shared<BarButtonItem>();
  i->customView = std::move(view);
  return i;
}

void BarButtonItem::activate() {
  if (enabled && action) action(*this);
}

std::string BarButtonItem::displayTitle() const {
  // A title wins over the system item, so a "done" item whose title is set to "OK" shows "OK".
  if (!title.empty()) return title;
  switch (systemItem) {
    case BarButtonSystemItem::done: return systemText("Done");
    case BarButtonSystemItem::cancel: return systemText("Cancel");
    case BarButtonSystemItem::edit: return systemText("Edit");
    case BarButtonSystemItem::save: return systemText("Save");
    case BarButtonSystemItem::add: return "+";
    case BarButtonSystemItem::search: return systemText("Search");
    case BarButtonSystemItem::refresh: return systemText("Refresh");
    case BarButtonSystemItem::trash: return systemText("Delete");
    // Covers none and the kinds without a text here, such as camera or flexibleSpace.
    default: return {};
  }
}

// Replaces the whole left side, however many items it held. Null leaves it empty, and the change
// is reported either way. The flag is ignored.
void NavigationItem::setLeftBarButtonItem(BarButtonItemPtr i, bool) {
  left_.clear();
  if (i) left_.push_back(std::move(i));
  changed();
}

void NavigationItem::setRightBarButtonItem(BarButtonItemPtr i, bool) {
  right_.clear();
  if (i) right_.push_back(std::move(i));
  changed();
}

}  // namespace platform::ui
