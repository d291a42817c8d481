// Items shown by navigation and tab bars.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/color.h"
#include "platform/ui/image.h"

namespace platform::ui {

// A forward declaration is enough, as this header holds views through shared_ptr and never looks
// inside one.
class View;

enum class BarButtonItemStyle { plain, bordered, done };
// The value none marks an item that is not a system item and is the default of
// BarButtonItem::systemItem. Only some of the others have a text in displayTitle, so a new value
// needs a case there if it is to show one.
enum class BarButtonSystemItem {
  none, done, cancel, edit, save, add, flexibleSpace, fixedSpace, compose, reply, action,
  organize, bookmarks, search, refresh, stop, camera, trash, play, pause, rewind, fastForward
};

// Plain shared data with public fields. Assigning a field runs no callback, unlike the setters of
// NavigationItem, which report each change.
class BarButtonItem {
 public:
  using Action = std::function<void(BarButtonItem&)>;
  BarButtonItem() = default;
  static std::shared_ptr<BarButtonItem> initWithTitle_style_action(const std::string& title,
                                                                  BarButtonItemStyle style,
                                                                  Action action);
  static std::shared_ptr<BarButtonItem> initWithImage_style_action(ImagePtr image,
                                                                  BarButtonItemStyle style,
                                                                  Action action);
  static std::shared_ptr<BarButtonItem> initWithBarButtonSystemItem_action(BarButtonSystemItem s,
                                                                          Action action);
  static std::shared_ptr<BarButtonItem> initWithCustomView(std::shared_ptr<View> view);

  std::string title;
  ImagePtr image;
  BarButtonItemStyle style = BarButtonItemStyle::plain;
  // Read by displayTitle when title is empty.
  BarButtonSystemItem systemItem = BarButtonSystemItem::none;
  std::shared_ptr<View> customView;
  // May be empty, in which case activate does nothing. It receives the item itself, so one
  // function can serve several items and tell them apart, for example by tag.
  Action action;
  // While false, activate does not run the action.
  bool enabled = true;
  int tag = 0;
  double width = 0;
  // Without a value no colour was chosen for this item, which differs from having chosen any
  // particular colour.
  std::optional<Color> tintColor;

  // Runs the action (what a tap on the item does).
  void activate();
  // The title shown: the title, or the system item's name.
  std::string displayTitle() const;
};

using BarButtonItemPtr = std::shared_ptr<BarButtonItem>;

// What a navigation bar shows for one controller. Setting a part tells the
// bar to lay out again.
class NavigationItem {
 public:
  const std::string& title() const { return title_; }
  // As in the other setters, the value is stored before changed() runs, so the callback already
  // reads the new one.
  void setTitle(const std::string& t) { title_ = t; changed(); }
  const std::shared_ptr<View>& titleView() const { return titleView_; }
  void setTitleView(std::shared_ptr<View> v) { titleView_ = std::move(v); changed(); }
  const std::string& prompt() const { return prompt_; }
  void setPrompt(const std::string& p) { prompt_ = p; changed(); }

  // The first item of the side, or null when it is empty. With several items set this is the
  // leftmost one, while rightBarButtonItem gives the rightmost, since right items run from right
  // to left.
  BarButtonItemPtr leftBarButtonItem() const { return left_.empty() ? nullptr : left_.front(); }
  void setLeftBarButtonItem(BarButtonItemPtr i, bool animated = false);
  BarButtonItemPtr rightBarButtonItem() const { return right_.empty() ? nullptr : right_.front(); }
  void setRightBarButtonItem(BarButtonItemPtr i, bool animated = false);
  // Left items left to right; right items right to left.
  const std::vector<BarButtonItemPtr>& leftBarButtonItems() const { return left_; }
  // Takes the list as it is, null entries included, whereas setLeftBarButtonItem turns null into
  // an empty side.
  void setLeftBarButtonItems(std::vector<BarButtonItemPtr> items) { left_ = std::move(items); changed(); }
  const std::vector<BarButtonItemPtr>& rightBarButtonItems() const { return right_; }
  void setRightBarButtonItems(std::vector<BarButtonItemPtr> items) { right_ = std::move(items); changed(); }
  // The item the next screen's back button shows (its title), or null.
  const BarButtonItemPtr& backBarButtonItem() const { return back_; }
  void setBackBarButtonItem(BarButtonItemPtr i) { back_ = std::move(i); changed(); }
  bool hidesBackButton() const { return hidesBack_; }
  // The animated flag has no effect here; the change is reported at once.
  void setHidesBackButton(bool h, bool animated = false) { hidesBack_ = h; changed(); }

  // Set by the bar showing the item.
  std::function<void()> onChange;

 private:
  // Calls the listener synchronously, on every set, even when the value is the same as before.
  // There is room for one listener: assigning onChange replaces the earlier one, and while it is
  // empty changes are just stored.
  void changed() {
    if (onChange) onChange();
  }
  std::string title_, prompt_;
  std::shared_ptr<View> titleView_;
  // The first entry is the one nearest the bar's edge on its side. The single-item getters and
  // setters work on these same lists.
  std::vector<BarButtonItemPtr> left_, right_;
  BarButtonItemPtr back_;
  bool hidesBack_ = false;
};

// Plain data without a change callback: whoever changes a field after the item is shown gets no
// notification from here.
class TabBarItem {
 public:
  TabBarItem() = default;
  TabBarItem(std::string t, ImagePtr img, ImagePtr selected)
      : title(std::move(t)), image(std::move(img)), selectedImage(std::move(selected)) {}
  std::string title;
  ImagePtr image;
  ImagePtr selectedImage;
  std::string badgeValue;
  int tag = 0;
  bool enabled = true;
  // Both colours are without a value until set, so "not chosen" can be told from a real colour.
  std::optional<Color> titleColor;
  std::optional<Color> selectedTitleColor;
};

}  // namespace platform::ui
