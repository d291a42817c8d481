/*
 * Holds the state of the on-screen keyboard and of the device's orientation in file-level
 * variables and posts a notification when it changes. Text inputs report when they begin and end:
 * showing is announced at once, hiding is decided in a later task on the main run loop. Frames
 * travel as text in the userInfo and are read back by the functions at the end.
 */
#include "platform/ui/notifications.h"

#include <algorithm>
#include <cstdio>

#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/text_input.h"
#include "platform/ui/window.h"

namespace platform::ui {

namespace {
bool g_visible = false;
// True while a hide check is queued, so several inputs ending together share one check.
bool g_checkPending = false;
double g_height = 216;

foundation::Value keyboardInfo(const Rect& begin, const Rect& end) {
  foundation::Value info = foundation::Value::dictionary();
  info.set(KeyboardFrameBeginUserInfoKey, foundation::Value(toString(begin)));
  info.set(KeyboardFrameEndUserInfoKey, foundation::Value(toString(end)));
  info.set(KeyboardAnimationDurationUserInfoKey, foundation::Value(0.25));
  return info;
}

// At a screen height of 568 and a keyboard height of 216 this starts at y = 352; the hidden frame
// has the same size but starts at 568, just below the screen.
Rect shownFrame() {
  Rect s = Screen::bounds();
  return Rect(0, s.height() - g_height, s.width(), g_height);
}
Rect hiddenFrame() {
  Rect s = Screen::bounds();
  return Rect(0, s.height(), s.width(), g_height);
}

// A dynamic_cast of null gives null, so having no first responder counts as false.
bool textInputIsFirst() {
  Responder* r = Responder::currentFirstResponder();
  return dynamic_cast<TextField*>(r) || dynamic_cast<TextView*>(r);
}
}  // namespace

bool Keyboard::isVisible() { return g_visible; }
Rect Keyboard::frame() { return g_visible ? shownFrame() : hiddenFrame(); }
double Keyboard::height() { return g_height; }
// Negative heights become 0. Nothing is posted, even while the keyboard is up.
void Keyboard::setHeight(double points) { g_height = std::max(0.0, points); }

void Keyboard::textInputBegan() {
  if (g_visible) return;
  // Set before posting, so an observer that asks for the frame gets the shown one.
  g_visible = true;
  auto center = foundation::NotificationCenter::defaultCenter();
  auto info = keyboardInfo(hiddenFrame(), shownFrame());
  center->postNotificationName(KeyboardWillShowNotification, nullptr, info);
  center->postNotificationName(KeyboardDidShowNotification, nullptr, info);
}

// A check still queued finds the keyboard down and posts nothing.
void Keyboard::resetForTesting() { g_visible = false; }

void Keyboard::textInputEnded() {
  // Moving from one field to another keeps the keyboard up: decide once the
  // current change of first responder is over.
  if (!g_visible || g_checkPending) return;
  g_checkPending = true;
  foundation::RunLoop::main().post([] {
    // Cleared first, so an input that ends during the posts below can queue a new check.
    g_checkPending = false;
    // Looked at afresh: if a second field took over, its begin call returned early as the keyboard
    // was still up, and here it is first responder, so nothing is posted.
    if (!g_visible || textInputIsFirst()) return;
    g_visible = false;
    auto center = foundation::NotificationCenter::defaultCenter();
    auto info = keyboardInfo(shownFrame(), hiddenFrame());
    center->postNotificationName(KeyboardWillHideNotification, nullptr, info);
    center->postNotificationName(KeyboardDidHideNotification, nullptr, info);
  });
}

namespace {
DeviceOrientation g_orientation = DeviceOrientation::unknown;
int g_generating = 0;
}  // namespace

DeviceOrientation DeviceMotion::orientation() { return g_orientation; }

void DeviceMotion::beginGeneratingDeviceOrientationNotifications() { ++g_generating; }

void DeviceMotion::endGeneratingDeviceOrientationNotifications() {
  // Stops at 0, so a surplus end does not cancel a later begin.
  if (g_generating > 0) --g_generating;
}

bool DeviceMotion::isGeneratingDeviceOrientationNotifications() { return g_generating > 0; }

void DeviceMotion::setOrientation(DeviceOrientation o) {
  if (o == g_orientation) return;
  // Stored even when nobody generates notifications, so orientation() stays current.
  g_orientation = o;
  if (g_generating > 0)
    foundation::NotificationCenter::defaultCenter()->postNotificationName(DeviceOrientationDidChangeNotification, nullptr,
                                                                        foundation::Value());
}

void DeviceMotion::resetForTesting() {
  g_orientation = DeviceOrientation::unknown;
  g_generating = 0;
}

Rect rectFromString(const std::string& s) {
  double x = 0, y = 0, w = 0, h = 0;
  // Spaces in the format match any white space or none. "{{0, 352}, {320, 216}}" yields four
  // numbers; a text that yields fewer ends in the default Rect.
  if (std::sscanf(s.c_str(), " {{%lf , %lf }, {%lf , %lf }}", &x, &y, &w, &h) == 4) return Rect(x, y, w, h);
  if (std::sscanf(s.c_str(), "{{%lf, %lf}, {%lf, %lf}}", &x, &y, &w, &h) == 4) return Rect(x, y, w, h);
  return Rect();
}

// Reads the end frame, which for a hide notification lies below the screen.
Rect keyboardFrameFromUserInfo(const foundation::Value& userInfo) {
  return rectFromString(userInfo[KeyboardFrameEndUserInfoKey].stringValue());
}

}  // namespace platform::ui
