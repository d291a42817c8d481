// The base of the application's pushed screens, and the help page built on
// it. Main thread.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/alert.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/table_view_controller.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/web_view.h"

// A bundle PNG by name ("name@2x.png" first on a 2× screen), or null when
// the bundle has none.
platform::ui::ImagePtr KQWResourceImage(const std::string& name);

class KQWViewController : public platform::ui::ViewController {
 public:
  using ViewController::ViewController;

  // Below system version 8 the left bar item becomes a "nav_back" button
  // running backToParent.
  void viewDidLoad() override;
  // Pops the screen (animated); while an audio recording runs shows
  // "请先关闭录音" and stays.
  virtual void backToParent();
  // The navigation bar's standard back item: refused with "请先关闭录音"
  // while an audio recording runs.
  bool navigationShouldPopOnBackItem() override;

 protected:
  // A custom bar button sized to the image, running `action`.
  std::shared_ptr<platform::ui::Button> barButtonWithImage(const std::string& imageName, double width,
                                                           double height, std::function<void()> action);
};

class KQWBaseHelpViewController : public KQWViewController {
 public:
  void setHelpContent(const std::string& text) { helpText_ = text; }
  const std::string& helpText() const { return helpText_; }
  void viewDidLoad() override;
  // Pops only while the top screen is a help page.
  void onNavigationBackButtonClick();
  platform::ui::WebView* webView() const { return webView_.get(); }

 private:
  std::string helpText_;
  std::shared_ptr<platform::ui::WebView> webView_;
};

// An activity table that shows no rows.
class KQWActivityViewController : public platform::ui::TableViewController {
 public:
  long tableView_numberOfRowsInSection(platform::ui::TableView&, long) override { return 0; }
  platform::ui::TableViewCellPtr tableView_cellForRowAtIndexPath(platform::ui::TableView&,
                                                                 platform::ui::IndexPath) override {
    return nullptr;
  }
};

// Clicks of an alert or a sheet that reach `screen` only while it lives:
// neither holds the screen, and a click after it is gone does nothing.
template <class T>
std::function<void(platform::ui::AlertView&, long)> KQWAlertClicks(T* screen) {
  std::weak_ptr<platform::ui::ViewController> weak = screen->shared_from_this();
  return [weak](platform::ui::AlertView& alert, long index) {
    if (auto s = std::dynamic_pointer_cast<T>(weak.lock())) s->alertView_clickedButtonAtIndex(alert, index);
  };
}
template <class T>
std::function<void(platform::ui::ActionSheet&, long)> KQWSheetClicks(T* screen,
                                                                    void (T::*method)(platform::ui::ActionSheet&, long)) {
  std::weak_ptr<platform::ui::ViewController> weak = screen->shared_from_this();
  return [weak, method](platform::ui::ActionSheet& sheet, long index) {
    if (auto s = std::dynamic_pointer_cast<T>(weak.lock())) ((*s).*method)(sheet, index);
  };
}

// Wires a control's events to a method of `screen`, called only while the
// screen lives (the control does not hold it).
template <class T>
void KQWConnect(T* screen, platform::ui::Control& control, void (T::*method)(),
                unsigned events = platform::ui::ControlEventTouchUpInside) {
  std::weak_ptr<platform::ui::ViewController> weak = screen->shared_from_this();
  control.addTarget_action_forControlEvents(
      screen,
      [weak, method](platform::ui::Control&, unsigned) {
        if (auto s = std::dynamic_pointer_cast<T>(weak.lock())) ((*s).*method)();
      },
      events);
}
