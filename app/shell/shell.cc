/*
 * Turns the command line into a running application and sees it through to its exit code. Parsing
 * touches nothing outside its result; run then works in a fixed order on the calling thread:
 * signal handlers, sandbox, settings, hook, screenshots and position, window, launch, main loop,
 * teardown. A signal, a closed window and the time limit all set a reason text and stop the same
 * loop, so a single teardown path follows. The prelaunch hook and the delegate factory sit in
 * process-wide slots that run reads on its way, so they must be installed before it is called.
 */
#include "app/shell/shell.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>

#include <atomic>
#include <charconv>
#include <cmath>
#include <memory>
#include <ostream>

#include "platform/device/device_profile.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/console.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/settings.h"
#include "platform/ui/application.h"
#include "platform/ui/display/display_window.h"
#include "platform/ui/web/web_engine.h"
#include "platform/ui/screenshot.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"

namespace app::shell {

namespace pf = platform::foundation;
namespace ui = platform::ui;

namespace {

// Set by the signal handler, read by a timer on the main run loop.
std::atomic<int> g_stopSignal{0};
// A signal handler may use an atomic only if it is lock-free; with a lock inside, a signal that
// interrupted the lock's holder could hang the thread.
static_assert(std::atomic<int>::is_always_lock_free);

// Stores the number and nothing else, because logging or stopping a run loop is not allowed in a
// signal handler. The watch timer in run does that work. A second signal before the next tick
// overwrites the first.
extern "C" void onStopSignal(int sig) { g_stopSignal.store(sig); }

// Installs the stop handlers for as long as it lives.
class SignalScope {
 public:
  SignalScope() {
    // Forgets a signal left over from an earlier run in the same process; otherwise the watch
    // timer would end the new run at its first tick.
    g_stopSignal.store(0);
    struct sigaction sa {};
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    // The previous actions are kept for the destructor. The flags are zero, so SA_RESTART is off
    // and a blocking system call may return EINTR when a signal comes.
    sigaction(SIGINT, &sa, &oldInt_);
    sigaction(SIGTERM, &sa, &oldTerm_);
  }
  ~SignalScope() {
    sigaction(SIGINT, &oldInt_, nullptr);
    sigaction(SIGTERM, &oldTerm_, nullptr);
  }
  // Not copyable, since each copy would put the old handlers back at its own end, the first of
  // them too early.
  SignalScope(const SignalScope&) = delete;
  SignalScope& operator=(const SignalScope&) = delete;

 private:
  struct sigaction oldInt_ {};
  struct sigaction oldTerm_ {};
};

// An option's operand: after "=" in the same argument or the next argument.
bool operand(const std::vector<std::string>& args, size_t& i, const std::string& name,
             std::string* value, std::string* error) {
  // With "--home=/a" the value is "/a" and i stays; with "--home" "/a" i moves on by one, so the
  // caller's loop skips the operand. The next argument is taken whatever it starts with, which is
  // what lets "--location -33.9,151.2" work.
  const std::string& arg = args[i];
  if (arg.size() > name.size() && arg[name.size()] == '=') {
    *value = arg.substr(name.size() + 1);
  } else if (i + 1 < args.size()) {
    *value = args[++i];
  } else {
    *error = name + " needs a value";
    return false;
  }
  // Catches "--home=" as well as an empty next argument. An empty text in Options means "not
  // given", so it must not come from the user.
  if (value->empty()) {
    *error = name + " needs a value";
    return false;
  }
  return true;
}

// A number of the whole text.
bool parseNumber(const std::string& text, double* out) {
  // from_chars ignores the locale and skips no leading blanks. The end check refuses "5s", and
  // isfinite refuses "inf" and "nan", which from_chars reads as numbers. After a false answer *out
  // may already have changed, as with "5s", which leaves 5 there.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *out);
  return ec == std::errc() && end == text.data() + text.size() && std::isfinite(*out);
}

// The character after the name must be "=", so "--homepage" is not taken for "--home".
bool isOption(const std::string& arg, const std::string& name) {
  return arg == name || (arg.size() > name.size() && arg.compare(0, name.size(), name) == 0 &&
                         arg[name.size()] == '=');
}

// The shell's application delegate, until the program installs its own:
// a key window with a plain start screen.
class ShellAppDelegate : public ui::ApplicationDelegate {
 public:
  bool application_didFinishLaunchingWithOptions(ui::Application& app,
                                                 const pf::Value& options) override {
    window_ = std::make_shared<ui::Window>(ui::Screen::bounds());
    window_->setBackgroundColor(ui::Color::whiteColor());
    auto start = std::make_shared<ui::ViewController>();
    start->view()->setBackgroundColor(ui::Color::whiteColor());
    window_->setRootViewController(start);
    window_->makeKeyAndVisible();
    return true;
  }
  void applicationWillTerminate(ui::Application& app) override {
    // Lets go of the start screen before the window itself; the window is null if launching never
    // got as far as making it.
    if (window_) window_->setRootViewController(nullptr);
    window_.reset();
  }

 private:
  std::shared_ptr<ui::Window> window_;
};

// A local static is built at first use, so the slot also works for code that installs a factory
// during static initialization. The hook's slot below follows the same pattern.
DelegateFactory& delegateFactory() {
  static DelegateFactory factory;
  return factory;
}

PrelaunchHook& prelaunchHook() {
  static PrelaunchHook hook;
  return hook;
}

// Whether a file can be made in dir (and is removed again).
bool canWriteInto(const std::string& dir) {
  // Tests by really making a file. The process id keeps the name apart from that of another
  // running process, and O_EXCL makes the open fail on an existing file, so the unlink can only
  // remove what was made here.
  std::string probe = dir + "/.fernquill-write-probe-" + std::to_string(::getpid());
  int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(probe.c_str());
  return true;
}

}  // namespace

// Stops at the first bad argument with ok still false. A repeated option overwrites the earlier
// one, except --set, which collects. --help does not end the parsing, so "--help --bogus" is still
// an error.
ParseResult parseOptions(const std::vector<std::string>& args) {
  ParseResult r;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    std::string value;
    if (arg == "--help" || arg == "-h") {
      r.options.help = true;
    } else if (isOption(arg, "--home")) {
      if (!operand(args, i, "--home", &value, &r.error)) return r;
      r.options.home = value;
    } else if (isOption(arg, "--set")) {
      if (!operand(args, i, "--set", &value, &r.error)) return r;
      // Only the first "=" matters: "A=b=c" has the key "A", "A=" passes with an empty value and
      // "=x" is refused. "--set=A=b" works too, since operand has already cut off "--set=".
      size_t eq = value.find('=');
      if (eq == std::string::npos || eq == 0) {
        r.error = "--set needs KEY=VALUE, got \"" + value + "\"";
        return r;
      }
      r.options.sets.push_back(value);
    } else if (isOption(arg, "--seconds")) {
      if (!operand(args, i, "--seconds", &value, &r.error)) return r;
      double seconds = -1;
      // Zero is accepted and differs from leaving the option out: the optional then holds 0 and
      // run still sets up a time limit.
      if (!parseNumber(value, &seconds) || seconds < 0) {
        r.error = "--seconds needs a number of seconds >= 0, got \"" + value + "\"";
        return r;
      }
      r.options.seconds = seconds;
    } else if (isOption(arg, "--screenshot")) {
      if (!operand(args, i, "--screenshot", &value, &r.error)) return r;
      r.options.screenshotDir = value;
    } else if (arg == "--headless") {
      r.options.headless = true;
    } else if (isOption(arg, "--scale")) {
      if (!operand(args, i, "--scale", &value, &r.error)) return r;
      if (value != "1" && value != "2") {
        r.error = "--scale needs 1 or 2, got \"" + value + "\"";
        return r;
      }
      r.options.windowScale = value == "2" ? 2 : 1;
    } else if (isOption(arg, "--location")) {
      if (!operand(args, i, "--location", &value, &r.error)) return r;
      size_t comma = value.find(',');
      double lat = 0, lon = 0;
      // "52.5,13.4" splits at index 4 into "52.5" and "13.4". "52.5, 13.4" fails on the blank and
      // "1,2,3" on the rest "2,3", because each half must be a number as a whole. The limits 90
      // and 180 themselves are allowed.
      if (comma == std::string::npos || !parseNumber(value.substr(0, comma), &lat) ||
          !parseNumber(value.substr(comma + 1), &lon) || std::fabs(lat) > 90 || std::fabs(lon) > 180) {
        r.error = "--location needs LAT,LON in degrees, got \"" + value + "\"";
        return r;
      }
      r.options.location = std::make_pair(lat, lon);
    } else if (!arg.empty() && arg[0] == '-') {
      // Reached after the known names have failed to match, so a flag given a value, such as
      // "--headless=1", ends up here as unknown.
      r.error = "unknown option \"" + arg + "\"";
      return r;
    } else {
      r.error = "unexpected argument \"" + arg + "\"";
      return r;
    }
  }
  r.ok = true;
  return r;
}

// Nothing ties this text to parseOptions, so a new option has to be added in both places.
std::string usage(const std::string& program) {
  return "usage: " + program +
         " [--home DIR] [--set KEY=VALUE]... [--seconds N] [--screenshot DIR]\n"
         "       [--headless] [--scale 1|2] [--location LAT,LON] [--help]\n"
         "  --home DIR        the sandbox folder (default: $FERNQUILL_HOME, else the user's\n"
         "                    data folder)\n"
         "  --set KEY=VALUE   override a bundle setting (repeatable)\n"
         "  --seconds N       stop after N seconds (default: run until SIGINT or SIGTERM)\n"
         "  --screenshot DIR  write a PNG of the screen into DIR after each screen change\n"
         "  --headless        no window, even on a display\n"
         "  --scale 1|2       window pixels per point (default: 2 when the display holds it);\n"
         "                    the device profile's screen is 320 x 568 points unless the\n"
         "                    sandbox's device-profile.json names another: 640 x 1136 pixels\n"
         "                    at scale 2, 320 x 568 at scale 1\n"
         "  --location LAT,LON  the position the device reports, in degrees\n"
         "  --help            show this text\n";
}

int run(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err) {
  // An empty argv is accepted: the name falls back to a fixed one and the argument range starts at
  // begin() instead of one past it.
  std::string program = argv.empty() ? "fernquill" : argv[0];
  size_t slash = program.find_last_of('/');
  if (slash != std::string::npos) program = program.substr(slash + 1);
  ParseResult parsed = parseOptions(std::vector<std::string>(argv.begin() + (argv.empty() ? 0 : 1),
                                                             argv.end()));
  // Bad options and --help are answered before the handlers, the loop or the sandbox are touched,
  // so neither creates a folder.
  if (!parsed.ok) {
    err << program << ": " << parsed.error << "\n" << usage(program);
    return kExitUsage;
  }
  const Options& opts = parsed.options;
  if (opts.help) {
    out << usage(program);
    return kExitOk;
  }

  // Before anything is logged, so that a stop request seen after the start
  // line always ends in a clean exit.
  SignalScope signals;
  pf::RunLoop& loop = pf::RunLoop::main();
  loop.bindToCurrentThread();

  // The home is settled before the bundle is fetched, the overrides are applied and the first line
  // is logged.
  std::string home = opts.home.empty() ? pf::Sandbox::defaultHome() : opts.home;
  if (!pf::Sandbox::setHome(home)) {
    err << program << ": cannot create the sandbox in " << home << "\n";
    return kExitFailure;
  }

  std::shared_ptr<pf::Bundle> bundle = pf::Bundle::main();
  for (const std::string& set : opts.sets) {
    std::string error;
    // Overrides are applied in command-line order and the first failure ends the run. They are
    // reported only in a second pass below, after the start line.
    if (!pf::Settings::applySetOption(set, &error)) {
      err << program << ": " << error << "\n" << usage(program);
      return kExitUsage;
    }
  }

  pf::Console::log("fernquill started");
  // The first pair of parentheses fetches the slot, the second calls the hook. An empty slot
  // counts as success.
  if (prelaunchHook() && !prelaunchHook()(opts, err)) return kExitFailure;
  pf::Console::log("sandbox: " + pf::Sandbox::home());
  pf::Console::log("bundle: " + bundle->bundlePath());
  if (!bundle->infoError().empty()) pf::Console::log("bundle Info.plist: " + bundle->infoError());
  if (std::string problems = pf::Settings::loadErrors(); !problems.empty()) {
    pf::Console::log("settings problems: " + problems);
  }
  pf::Console::log(std::string("settings variant: ") +
                   (pf::Settings::isProduction() ? "production" : "test") + ", environment " +
                   std::to_string(pf::Settings::environment()));
  for (const std::string& set : opts.sets) {
    std::string key = set.substr(0, set.find('='));
    // For "A=b=c" the key is "A" and the logged value is "b=c", the text after the first "=". The
    // value of a secret setting must stay out of the log.
    pf::Console::log("setting overridden: " + key +
                     (pf::Settings::isSecret(key) ? " = <secret>" : " = " + set.substr(key.size() + 1)));
    if (!isKnownSetting(key)) {
      std::string warning = "warning: --set " + key + ": no setting has this key (applied all the same)";
      err << program << ": " << warning << "\n";
      pf::Console::log(warning);
    }
  }

  if (!opts.screenshotDir.empty()) {
    if (!ui::enableScreenshots(opts.screenshotDir)) {
      err << program << ": cannot create the screenshot folder " << opts.screenshotDir << "\n";
      return kExitFailure;
    }
    // The probe comes after enabling, which makes the folder. If it fails, screenshots are
    // switched off again, so that the setting does not outlive this run.
    if (!canWriteInto(opts.screenshotDir)) {
      ui::enableScreenshots("");
      err << program << ": cannot write into the screenshot folder " << opts.screenshotDir << "\n";
      return kExitFailure;
    }
    pf::Console::log("screenshots: " + opts.screenshotDir);
  }
  if (opts.location) {
    // Set before the launch, so that the application starts with this position. The track file is
    // emptied in the same update, because the option names one fixed point.
    platform::device::DeviceProfile::update([&](platform::device::DeviceProfile& p) {
      p.positionSource.latitude = opts.location->first;
      p.positionSource.longitude = opts.location->second;
      p.positionSource.trackFile.clear();
    });
    pf::Console::log("position: " + std::to_string(opts.location->first) + "," +
                     std::to_string(opts.location->second));
  }
  std::string reason = "stopped";
  // Set when the person closes the window, which may happen while the
  // launch still runs: the watch below stops the loop then.
  bool windowClosed = false;
  // Stays null when headless, without a display or when opening fails, and the teardown checks for
  // that. It is declared after reason and windowClosed, which its close handler refers to, so on
  // any return it is destroyed before them.
  std::unique_ptr<ui::display::DisplayWindow> shown;
  if (opts.headless) {
    pf::Console::log("headless (--headless): no window");
  } else if (!ui::display::displayAvailable()) {
    pf::Console::log("no display (DISPLAY and WAYLAND_DISPLAY unset): running headless");
  } else {
    std::string error;
    ui::display::WindowOptions wo;
    wo.scale = opts.windowScale;
    shown = ui::display::DisplayWindow::open(wo, &error);
    if (!shown) {
      pf::Console::log("no window (" + error + "): running headless");
    } else {
      const ui::Rect screen = ui::Screen::bounds();
      const platform::device::DeviceProfile device = platform::device::DeviceProfile::current();
      pf::Console::log("window: " + std::to_string(shown->pixelWidth()) + "x" +
                       std::to_string(shown->pixelHeight()) + " pixels at scale " +
                       std::to_string(int(shown->scale())) + " (the screen of " +
                       std::to_string(int(screen.width())) + " x " + std::to_string(int(screen.height())) +
                       " points of the device profile's " + device.machine + ")");
      // Web views run their pages in the web engine on the window's display.
      if (!ui::web::installWebEngine(&error)) pf::Console::log("no web engine (" + error + ")");
      shown->setCloseHandler([&windowClosed, &reason] {
        windowClosed = true;
        reason = "window closed";
        pf::RunLoop::main().stop();
      });
    }
  }
  // The list of pictures belongs to the process, so the count before the launch is subtracted at
  // the end: 9 before and 12 after are logged as 3.
  const size_t shotsBefore = ui::writtenScreenshots().size();
  ui::Application& app = ui::Application::sharedApplication();
  std::shared_ptr<ui::ApplicationDelegate> delegate;
  // Both an empty slot and a factory that answers null lead to the shell's own delegate.
  if (delegateFactory()) delegate = delegateFactory()();
  if (!delegate) delegate = std::make_shared<ShellAppDelegate>();
  app.setDelegate(delegate);
  // Gives up run's own reference, so that it does not keep the delegate alive after
  // setDelegate(nullptr) below.
  delegate.reset();
  app.launchWithOptions(pf::Value());
  // The start screen's picture is taken before any time limit can stop.
  loop.runUntilIdle();

  // Polls every 0.05 seconds, so a signal is noticed about that soon while the loop is free. One
  // that came during the launch is found at the first tick. A signal takes precedence over a
  // closed window; only two signals are handled, so what is not SIGINT is SIGTERM.
  auto watch = loop.scheduleTimer(0.05, true, [&](pf::Timer&) {
    if (int sig = g_stopSignal.load()) {
      reason = sig == SIGINT ? "SIGINT" : "SIGTERM";
      pf::RunLoop::main().stop();
    } else if (windowClosed) {
      reason = "window closed";
      pf::RunLoop::main().stop();
    }
  });
  std::shared_ptr<pf::Timer> limit;
  if (opts.seconds) {
    // The time counts from here, after the launch and the first idle pass, not from the start of
    // the process.
    limit = loop.scheduleTimer(*opts.seconds, false, [&](pf::Timer&) {
      reason = "time limit";
      pf::RunLoop::main().stop();
    });
  }
  loop.run();
  // Both timers refer to locals of run, while the main loop outlives this call, so they must be
  // invalidated before run returns.
  watch->invalidate();
  if (limit) limit->invalidate();
  pf::Console::log("fernquill stopping (" + reason + ")");
  // Terminates while the delegate is still installed, and removes it afterwards. The web engine
  // goes before the window whose display it uses.
  app.terminate();
  app.setDelegate(nullptr);
  if (shown) ui::web::uninstallWebEngine();
  shown.reset();
  if (!opts.screenshotDir.empty()) {
    size_t written = ui::writtenScreenshots().size() - shotsBefore;
    pf::Console::log("screenshots written: " + std::to_string(written));
    ui::enableScreenshots("");
  }
  return kExitOk;
}

void setPrelaunchHook(PrelaunchHook hook) { prelaunchHook() = std::move(hook); }

// For the key "host", "host.test" and "host.env3" count as variants, while "hostname" and
// "host.extra" do not. A full name such as "host.test" matches by equality.
bool isKnownSetting(const std::string& key) {
  for (const std::string& known : pf::Settings::allKeys()) {
    if (known == key) return true;
    if (known.size() > key.size() && known.compare(0, key.size(), key) == 0 && known[key.size()] == '.') {
      std::string variant = known.substr(key.size() + 1);
      if (variant == "prod" || variant == "test" || variant.rfind("env", 0) == 0) return true;
    }
  }
  return false;
}

// run reads the slot once, at launch, so a later change takes effect in the next run.
void setApplicationDelegateFactory(DelegateFactory factory) {
  delegateFactory() = std::move(factory);
}

}  // namespace app::shell
