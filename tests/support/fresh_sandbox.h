// A test's own sandbox: a new temporary folder as the home (its folders
// made), fresh user defaults and a keychain kept in it; removed again, with
// the settings overrides, when the object goes.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/foundation/sandbox.h"
#include "platform/foundation/settings.h"
#include "platform/foundation/user_defaults.h"
#include "platform/security/keychain.h"

namespace fqtest {

class FreshSandbox {
 public:
  explicit FreshSandbox(const std::string& prefix) {
    std::string templ = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (!mkdtemp(templ.data())) ADD_FAILURE() << "no temporary folder";
    root_ = templ;
    platform::foundation::Sandbox::setHome(root_ + "/home");
    platform::foundation::Sandbox::createFolders();
    platform::foundation::UserDefaults::resetStandard();
    platform::security::Keychain::setSharedRoot(root_ + "/keychain");
  }
  ~FreshSandbox() {
    platform::foundation::Settings::clearOverrides();
    platform::security::Keychain::setSharedRoot("");
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  FreshSandbox(const FreshSandbox&) = delete;
  FreshSandbox& operator=(const FreshSandbox&) = delete;

  const std::string& root() const { return root_; }

 private:
  std::string root_;
};

}  // namespace fqtest
