// An X server of a test's own: Xvfb on a display number it picks itself
// (-displayfd), real input events through XTest and the pixels of a window
// read back from the server.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fqtest {

class XServer {
 public:
  // Starts Xvfb with one screen of width x height at 24 bits and sets
  // DISPLAY to it. Null with *error when it cannot.
  static std::unique_ptr<XServer> start(int width, int height, std::string* error);
  // One server of 1024 x 1400 for the whole test program, started on first
  // use (GTK opens one display per process); DISPLAY names it. Null with
  // *error when it cannot start.
  static XServer* forProgram(std::string* error);
  // Closes the connection and stops the server (which also stops when the
  // test program ends).
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  const std::string& displayName() const { return display_; }

  // The first shown toplevel window titled `title` (0 when none).
  unsigned long findWindow(const std::string& title);
  // Asks the window's client to close it, as a window manager does
  // (WM_DELETE_WINDOW).
  void closeWindow(unsigned long window);

  // Input through XTest; positions are pixels inside `window`.
  void moveTo(unsigned long window, int x, int y);
  void button(int number, bool down);
  // A key by keysym, pressed or released; a keysym without a key (a Chinese
  // character's, 0x1000000 + code point) is first given a spare key code;
  // once none is left, the one given a keysym longest ago is reused.
  void key(unsigned long keysym, bool down);
  // Press and release.
  void tapKey(unsigned long keysym);
  // Sends what was asked to the server.
  void flush();

  // The window's pixels as 0xRRGGBB values, row by row.
  std::vector<uint32_t> windowPixels(unsigned long window, int width, int height);

 private:
  XServer() = default;
  int pid_ = -1;
  std::string display_;
  void* dpy_ = nullptr;  // Display*
  std::vector<int> remapped_;  // spare key codes given a keysym, oldest first
};

}  // namespace fqtest
