/*
 * Turns bursts of screen-change notices into single PNG files. notifyScreenChanged leaves at most
 * one capture waiting on the main run loop; the capture draws the screen and names the file after
 * the controller then showing. Both work on one shared State, where an empty dir means off.
 */
#include "platform/ui/screenshot.h"

#include <cstdio>
#include <filesystem>

#include "platform/foundation/run_loop.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"

namespace platform::ui {

namespace {
struct State {
  std::string dir;
  double scale = 0;
  bool scheduled = false;
  int counter = 0;
  std::vector<std::string> written;
};
State& st() {
  static State s;
  return s;
}

// A presented controller is followed before a child. The 64-step limit ends the walk even if the
// links form a loop.
std::string visibleControllerName() {
  Window* key = Window::keyWindow();
  if (!key || !key->rootViewController()) return "screen";
  ViewController* vc = key->rootViewController().get();
  for (int guard = 0; guard < 64; ++guard) {
    if (vc->presentedViewController()) {
      vc = vc->presentedViewController().get();
      continue;
    }
    ViewController* child = vc->childViewControllerForStatusBarStyle();
    if (!child) break;
    vc = child;
  }
  return vc->className();
}

void capture() {
  // Cleared ahead of the early returns, or a skipped capture would block later ones.
  st().scheduled = false;
  if (st().dir.empty() || !Window::keyWindow()) return;
  auto img = snapshotScreen(st().scale);
  if (!img) return;
  char num[16];
  // A failed write still uses up its number, so the sequence can have gaps.
  std::snprintf(num, sizeof num, "%04d", ++st().counter);
  std::string name = visibleControllerName();
  for (auto& c : name)
    if (c == '/' || c == '\\' || c == ' ' || c == ':') c = '_';
  std::string path = st().dir + "/" + num + "-" + name + ".png";
  if (img->writeToFile(path)) st().written.push_back(path);
}
}  // namespace

bool enableScreenshots(const std::string& dir, double scale) {
  st().dir = dir;
  st().scale = scale;
  if (dir.empty()) return true;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  // An existing folder also counts as success, so the folder itself is checked, not the result of
  // creating it.
  return std::filesystem::is_directory(dir, ec);
}

bool screenshotsEnabled() { return !st().dir.empty(); }

std::vector<std::string> writtenScreenshots() { return st().written; }

void notifyScreenChanged() {
  if (st().dir.empty() || st().scheduled) return;
  st().scheduled = true;
  foundation::RunLoop::main().post(capture);
}

}  // namespace platform::ui
