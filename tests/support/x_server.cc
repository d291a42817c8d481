/*
 * Runs Xvfb as a child process and drives it over one Xlib connection. The child reports its
 * display number through a pipe, and that number becomes DISPLAY and the address to connect to.
 * Input is faked through XTest on the same connection, while window lookup and pixels are read
 * back from the server. Xlib buffers requests, so the input methods end with a flush.
 */
#include "tests/support/x_server.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace fqtest {

namespace {
Display* asDisplay(void* p) { return static_cast<Display*>(p); }

std::string windowTitle(Display* dpy, Window w) {
  XTextProperty prop;
  if (!XGetWMName(dpy, w, &prop) || !prop.value) return {};
  std::string title(reinterpret_cast<char*>(prop.value), prop.nitems);
  XFree(prop.value);
  return title;
}
}  // namespace

// The static's initializer runs once, so its result, null included, serves every later call. The
// released server is never destroyed. DISPLAY is set on each call because starting or destroying
// another XServer changes it.
XServer* XServer::forProgram(std::string* error) {
  static XServer* server = [error] { return start(1024, 1400, error).release(); }();
  if (server) setenv("DISPLAY", server->display_.c_str(), 1);
  return server;
}

std::unique_ptr<XServer> XServer::start(int width, int height, std::string* error) {
  int fds[2];
  if (pipe(fds) != 0) {
    *error = "pipe failed";
    return nullptr;
  }
  std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  std::string fd = std::to_string(fds[1]);
  pid_t pid = fork();
  if (pid == 0) {
    // The server ends with the test, however the test ends.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    close(fds[0]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten",
           "tcp", "-noreset", static_cast<char*>(nullptr));
    // Reached only when exec fails; _exit skips the exit handlers and stdio buffers copied from
    // the test process.
    _exit(127);
  }
  // With the parent's write end open, the read loop below would never see end of file if Xvfb died
  // without reporting a number.
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    *error = "fork failed";
    return nullptr;
  }
  // From here the object owns the child, so every failing return below also stops and reaps it
  // through the destructor.
  std::unique_ptr<XServer> self(new XServer());
  self->pid_ = pid;
  std::string number;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (number.empty()) {
    *error = "Xvfb did not start (is the package xvfb installed?)";
    return nullptr;
  }
  self->display_ = ":" + number;
  setenv("DISPLAY", self->display_.c_str(), 1);
  // Otherwise a toolkit such as GTK could pick a Wayland session over this display.
  unsetenv("WAYLAND_DISPLAY");
  self->dpy_ = XOpenDisplay(self->display_.c_str());
  if (!self->dpy_) {
    *error = "cannot connect to " + self->display_;
    return nullptr;
  }
  int ev, er, major, minor;
  if (!XTestQueryExtension(asDisplay(self->dpy_), &ev, &er, &major, &minor)) {
    *error = "the X server has no XTest";
    return nullptr;
  }
  return self;
}

// The connection closes before the server is stopped, since Xlib ends the process by default when
// it finds its server gone. waitpid keeps the child from staying a zombie.
XServer::~XServer() {
  if (dpy_) XCloseDisplay(asDisplay(dpy_));
  if (!display_.empty()) unsetenv("DISPLAY");
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

// Looks only at direct children of the root, and the title must match exactly.
unsigned long XServer::findWindow(const std::string& title) {
  Display* dpy = asDisplay(dpy_);
  Window root = DefaultRootWindow(dpy), parent, *children = nullptr;
  unsigned n = 0;
  unsigned long found = 0;
  if (!XQueryTree(dpy, root, &root, &parent, &children, &n)) return 0;
  for (unsigned i = 0; i < n && !found; ++i) {
    // GTK's unmapped client leader carries the program's name too.
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(dpy, children[i], &attributes) || attributes.map_state != IsViewable) continue;
    if (windowTitle(dpy, children[i]) == title) found = children[i];
  }
  if (children) XFree(children);
  return found;
}

void XServer::closeWindow(unsigned long window) {
  Display* dpy = asDisplay(dpy_);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = long(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers the event to the client that created the window.
  XSendEvent(dpy, window, False, NoEventMask, &e);
  XFlush(dpy);
}

void XServer::moveTo(unsigned long window, int x, int y) {
  Display* dpy = asDisplay(dpy_);
  int rx = 0, ry = 0;
  Window child;
  // XTest motion takes screen positions: for a window whose origin is at (100, 50), the point (10,
  // 20) becomes (110, 70).
  XTranslateCoordinates(dpy, window, DefaultRootWindow(dpy), x, y, &rx, &ry, &child);
  XTestFakeMotionEvent(dpy, DefaultScreen(dpy), rx, ry, CurrentTime);
  XFlush(dpy);
}

void XServer::button(int number, bool down) {
  XTestFakeButtonEvent(asDisplay(dpy_), unsigned(number), down, CurrentTime);
  XFlush(asDisplay(dpy_));
}

void XServer::key(unsigned long keysym, bool down) {
  Display* dpy = asDisplay(dpy_);
  KeyCode code = XKeysymToKeycode(dpy, keysym);
  if (code == 0) {
    // A spare key code: one that has no keysym.
    int lo = 0, hi = 0, per = 0;
    XDisplayKeycodes(dpy, &lo, &hi);
    // The map holds `per` keysyms for each code, starting at `lo`: with lo 8 and per 7, code 10
    // has entries 14 to 20.
    KeySym* map = XGetKeyboardMapping(dpy, KeyCode(lo), hi - lo + 1, &per);
    for (int k = hi; k >= lo && code == 0; --k) {
      bool empty = true;
      for (int j = 0; j < per; ++j) empty = empty && map[(k - lo) * per + j] == NoSymbol;
      if (empty) code = KeyCode(k);
    }
    XFree(map);
    if (code == 0 && !remapped_.empty()) {
      // None left: the code given a keysym longest ago takes this one.
      code = KeyCode(remapped_.front());
      remapped_.erase(remapped_.begin());
    }
    if (code == 0) return;
    // Appending also makes a reused code the newest, so it is the last to be taken again.
    remapped_.push_back(code);
    KeySym sym = keysym;
    XChangeKeyboardMapping(dpy, code, 1, &sym, 1);
    // Waits until the server has processed the new mapping before the key event is sent.
    XSync(dpy, False);
  }
  XTestFakeKeyEvent(dpy, code, down, CurrentTime);
  XFlush(dpy);
}

void XServer::tapKey(unsigned long keysym) {
  key(keysym, true);
  key(keysym, false);
}

void XServer::flush() { XSync(asDisplay(dpy_), False); }

std::vector<uint32_t> XServer::windowPixels(unsigned long window, int width, int height) {
  Display* dpy = asDisplay(dpy_);
  XSync(dpy, False);
  std::vector<uint32_t> out;
  // The window must be viewable and the rectangle must lie inside it and on the screen, or the
  // server answers with an error. Pixel (x, y) ends up at index y * width + x.
  XImage* img = XGetImage(dpy, window, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
  if (!img) return out;
  out.reserve(size_t(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) out.push_back(uint32_t(XGetPixel(img, x, y)) & 0xffffff);
  XDestroyImage(img);
  return out;
}

}  // namespace fqtest
