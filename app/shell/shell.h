// The program's shell: command-line options, the sandbox and settings it
// starts with, and the main run loop until a time limit or a stop signal.
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform::ui {
class ApplicationDelegate;
}

namespace app::shell {

// Exit codes of the program.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;  // the sandbox could not be made
inline constexpr int kExitUsage = 2;    // bad options

struct Options {
  std::string home;               // --home DIR; empty = FERNQUILL_HOME or the default
  std::vector<std::string> sets;  // --set KEY=VALUE, in order
  std::optional<double> seconds;  // --seconds N; empty = until a signal
  std::string screenshotDir;      // --screenshot DIR; empty = no screenshots
  bool headless = false;          // --headless: no window even with a display
  double windowScale = 0;         // --scale 1|2; 0 = chosen by the display's size
  // --location LAT,LON: where the device's position source stands.
  std::optional<std::pair<double, double>> location;
  bool help = false;              // --help, -h
};

struct ParseResult {
  bool ok = false;
  Options options;
  std::string error;  // why parsing failed, for the usage message
};

// Parses the arguments after the program name. Options take their operand
// as the next argument or after "=" ("--home=DIR"). Fails on an unknown
// option, a positional argument, a missing or empty operand, a --set without
// "KEY=", a --seconds that is not a number >= 0, a --scale other than 1 or 2
// or a --location that is not "LAT,LON" in degrees (|LAT| <= 90, |LON| <= 180).
ParseResult parseOptions(const std::vector<std::string>& args);

// The usage text.
std::string usage(const std::string& program);

// Runs the program with argv (program name first) on the calling thread,
// which becomes the main thread: prints usage for --help (exit 0), a usage
// message for bad options (exit 2); otherwise makes the sandbox, applies the
// --set overrides to the bundle's settings, logs the start on the console,
// launches the application with the delegate of the installed factory (else
// the shell's own, which shows a plain start screen in a key window) and
// runs the main run loop until --seconds have passed, SIGINT/SIGTERM arrives
// or the window is closed, then terminates the application and answers 0.
// With a display (and without --headless) the screen is shown in a window
// (platform/ui/display); without one the program runs headless and logs so.
// With --screenshot DIR a PNG of the screen is written into DIR after each
// screen change ("NNNN-<controller class>.png"); a folder that cannot be
// made or written answers 1. A --set of a key that no setting has is applied
// with a warning. Signal handlers are restored before returning.
int run(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err);

// Runs once the sandbox and the settings (with the --set overrides) are in
// place, right after the first log line and before anything reads a host
// setting: the program's entry points its settings at the services it uses.
// Answering false ends run() with kExitFailure (after the hook has said why).
using PrelaunchHook = std::function<bool(const Options& options, std::ostream& err)>;
void setPrelaunchHook(PrelaunchHook hook);

// True when a setting of that exact name or a variant of it (KEY.prod,
// KEY.test, KEY.env<N>) is in the bundle's settings files.
bool isKnownSetting(const std::string& key);

// Makes the application delegate that run() launches with (the program's
// own delegate, installed by its entry); empty restores the shell's.
using DelegateFactory = std::function<std::shared_ptr<platform::ui::ApplicationDelegate>()>;
void setApplicationDelegateFactory(DelegateFactory factory);

}  // namespace app::shell
