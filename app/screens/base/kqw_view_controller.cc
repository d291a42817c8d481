/*
 * Gives pushed screens their back button and keeps them from closing during an audio recording,
 * and builds the help page on top of that. backToParent asks navigationShouldPopOnBackItem, the
 * same test the standard back item uses, so the recording rule sits in one place. Button pictures
 * come from a process-wide cache, and button actions reach their screen through weak pointers.
 */
#include "app/screens/base/kqw_view_controller.h"

#include <map>
#include <mutex>

#include "app/core/util/device_util.h"
#include "app/shell/audio_util.h"
#include "platform/foundation/bundle.h"
#include "platform/ui/alert.h"
#include "platform/ui/bar_items.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/window.h"

namespace ui = platform::ui;

ui::ImagePtr KQWResourceImage(const std::string& name) {
  // Images are immutable: one loaded picture per file serves every screen.
  static std::mutex* mu = new std::mutex;
  // Allocated once and never deleted, so the mutex and the map stay usable while static objects
  // are destroyed at exit. The key is the resolved path, which keeps the @2x and plain pictures
  // apart.
  static auto* loaded = new std::map<std::string, ui::ImagePtr>;
  // The 2× picture on a screen of two or more pixels a point, when drawn.
  auto bundle = platform::foundation::Bundle::main();
  std::string path = ui::Screen::scale() >= 2 ? bundle->pathForResource_ofType(name + "@2x", "png") : "";
  if (path.empty()) path = bundle->pathForResource_ofType(name, "png");
  if (path.empty()) return nullptr;
  // Held across lookup and load, so two callers cannot load the same file twice.
  std::lock_guard<std::mutex> lock(*mu);
  if (auto it = loaded->find(path); it != loaded->end()) return it->second;
  ui::ImagePtr image = ui::Image::fromFile(path);
  // A failed load is not remembered; the next call tries the file again.
  if (image) (*loaded)[path] = image;
  return image;
}

std::shared_ptr<ui::Button> KQWViewController::barButtonWithImage(const std::string& imageName, double width,
                                                                   double height, std::function<void()> action) {
  auto image = KQWResourceImage(imageName);
  // A width of 0 or less asks for the picture's size and replaces the height too. With 0, 0 a 22
  // by 20 picture gives a 22 by 20 button; without a picture it is 30 by 30 and still takes taps.
  if (image && width <= 0) {
    width = image->size().width;
    height = image->size().height;
  }
  auto button = std::make_shared<ui::Button>(ui::Rect(0, 0, width > 0 ? width : 30, height > 0 ? height : 30));
  button->setBackgroundImage_forState(image, ui::ControlStateNormal);
  // The button keeps the action, so an action that needs the screen should capture it weakly, as
  // the callers here do.
  button->addTarget_action_forControlEvents(this, [action](ui::Control&, unsigned) { action(); },
                                            ui::ControlEventTouchUpInside);
  return button;
}

void KQWViewController::viewDidLoad() {
  ViewController::viewDidLoad();
  if (DeviceUtil::getIOSVersion() < 8) {
    // The screen must already be owned by a shared_ptr here. A strong capture would make a cycle:
    // screen, navigation item, button, action, screen.
    std::weak_ptr<ui::ViewController> weak = shared_from_this();
    auto button = barButtonWithImage("nav_back", 0, 0, [weak] {
      if (auto self = std::dynamic_pointer_cast<KQWViewController>(weak.lock())) self->backToParent();
    });
    navigationItem()->setLeftBarButtonItem(ui::BarButtonItem::initWithCustomView(button));
  }
}

void KQWViewController::backToParent() {
  if (!navigationShouldPopOnBackItem()) return;
  // A screen outside a navigation controller has nothing to pop and stays.
  if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

bool KQWViewController::navigationShouldPopOnBackItem() {
  if (!AudioUtil::isRecording()) return true;
  ui::ProgressDisplay::showErrorWithStatus("请先关闭录音");
  return false;
}

void KQWBaseHelpViewController::viewDidLoad() {
  KQWViewController::viewDidLoad();
  auto title = std::make_shared<ui::Label>(ui::Rect(0, 0, 150, 40));
  title->setBackgroundColor(ui::Color::clear());
  title->setTextColor(ui::Color::whiteColor());
  title->setTextAlignment(ui::TextAlignment::center);
  title->setFont(ui::Font::fontWithName_size("微软雅黑", 38));
  title->setText("使用帮助");
  navigationItem()->setTitleView(title);
  std::weak_ptr<ui::ViewController> weak = shared_from_this();
  auto back = barButtonWithImage("nav_back", 0, 0, [weak] {
    if (auto self = std::dynamic_pointer_cast<KQWBaseHelpViewController>(weak.lock())) self->onNavigationBackButtonClick();
  });
  // Set after the base viewDidLoad, so on systems below 8 this button replaces the one installed
  // there.
  navigationItem()->setLeftBarButtonItem(ui::BarButtonItem::initWithCustomView(back));
  const ui::Rect b = view()->bounds();
  // Leaves 5 points at the left, top and right and 55 below: a 320 by 480 view gives a 310 by 420
  // page.
  webView_ = std::make_shared<ui::WebView>(ui::Rect(5, 5, b.size.width - 10, b.size.height - 60));
  webView_->setBackgroundColor(ui::Color::whiteColor());
  webView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
  view()->addSubview(webView_);
  // The text is read once, so setHelpContent has to be called before the view loads.
  webView_->loadHTMLString_baseURL(helpText_, "");
}

void KQWBaseHelpViewController::onNavigationBackButtonClick() {
  auto* nav = navigationController();
  // Looks at the top screen, not at this one, so a repeated tap doesn't also pop an ordinary
  // screen underneath.
  if (nav && dynamic_cast<KQWBaseHelpViewController*>(nav->topViewController())) nav->popViewControllerAnimated(true);
}
