// The window on a display (GTK 3): the screen of the view system shown in
// one window, the mouse and keys turned into touches and text. Views and
// the test driver do not know it; headless runs simply never open one.
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform::ui::display {

// True when a display is named (DISPLAY or WAYLAND_DISPLAY).
bool displayAvailable();

struct WindowOptions {
  // Window pixels per point: 1 or 2; 0 chooses 2 when the display's work
  // area holds the screen at 2, else 1.
  double scale = 0;
  std::string title = "fernquill";
};

// The window. While it is open the main run loop sleeps in GLib's main
// context (its waiter), and once per turn before sleeping the screen is
// drawn again if a view changed; only the changed part reaches the display.
//
// Input, as on the phone: the left button is one finger; Alt held at the
// press adds a second finger mirrored about the centre of the view under the
// pointer (pinch, rotation); Shift+Alt moves both fingers together (two-finger
// pan). The wheel scrolls the scroll view under the pointer; Ctrl+wheel
// pinches there. Keys go to the first responder: text through GTK's input
// method, Backspace, Return, Ctrl+V (the platform pasteboard). Ctrl+H sends
// the application to the background and back.
class DisplayWindow {
 public:
  // Opens the window on the display; null with *error when GTK cannot.
  static std::unique_ptr<DisplayWindow> open(const WindowOptions& options, std::string* error);
  // Closes the window and gives the run loop its own sleep back.
  ~DisplayWindow();
  DisplayWindow(const DisplayWindow&) = delete;
  DisplayWindow& operator=(const DisplayWindow&) = delete;

  double scale() const;
  // Size of the window's content in window pixels.
  int pixelWidth() const;
  int pixelHeight() const;
  // The X window id of the toplevel (0 on another display server).
  unsigned long nativeWindowId() const;

  // Called when the person closes the window (the window stays until
  // destroyed).
  void setCloseHandler(std::function<void()> handler);

  // Draws the screen again when a view changed since the last drawing and
  // queues the changed rectangle for the display; answers whether it drew.
  // The run loop's wait calls it once a turn.
  bool repaintIfNeeded();
  // Draws the screen again whatever changed (benchmarks).
  void repaint();
  // Screen drawings made so far.
  uint64_t repaintCount() const;

 private:
  DisplayWindow();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform::ui::display
