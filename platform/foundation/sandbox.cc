#include "platform/foundation/sandbox.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace platform::foundation {

namespace {
std::mutex g_mu;
std::string g_home;  // empty until chosen

std::string chosenHome() {
  std::lock_guard<std::mutex> lock(g_mu);
  if (g_home.empty()) g_home = Sandbox::defaultHome();
  return g_home;
}
}  // namespace

std::string Sandbox::defaultHome() {
  if (const char* env = std::getenv("FERNQUILL_HOME"); env && *env) return env;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
    return std::string(xdg) + "/fernquill";
  }
  const char* user = std::getenv("HOME");
  return std::string(user && *user ? user : "/tmp") + "/.local/share/fernquill";
}

std::string Sandbox::home() { return chosenHome(); }

bool Sandbox::setHome(const std::string& path) {
  std::string clean = path;
  while (clean.size() > 1 && clean.back() == '/') clean.pop_back();
  {
    std::lock_guard<std::mutex> lock(g_mu);
    g_home = clean;
  }
  return createFolders();
}

bool Sandbox::createFolders() {
  namespace fs = std::filesystem;
  std::error_code ec;
  std::string root = home();
  fs::create_directories(root, ec);
  if (ec) return false;
  fs::permissions(root, fs::perms::owner_all, fs::perm_options::replace, ec);
  for (const std::string& dir : {documentsPath(), preferencesPath(), cachesPath(), tmpPath()}) {
    fs::create_directories(dir, ec);
    if (ec) return false;
  }
  return true;
}

std::string Sandbox::documentsPath() { return home() + "/Documents"; }
std::string Sandbox::libraryPath() { return home() + "/Library"; }
std::string Sandbox::preferencesPath() { return home() + "/Library/Preferences"; }
std::string Sandbox::cachesPath() { return home() + "/Library/Caches"; }
std::string Sandbox::tmpPath() { return home() + "/tmp"; }

}  // namespace platform::foundation
