// A fresh sandbox and keychain for each test of the account kit, and the
// shared façade reset to the given share mode with no delegate.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "kits/account/PEXOLib/Classes/PEXOMainManager.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/settings.h"
#include "platform/foundation/user_defaults.h"
#include "platform/security/keychain.h"

namespace accounttest {

class FreshStores : public testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (std::filesystem::temp_directory_path() / "fq-acct-XXXXXX").string();
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    root_ = templ;
    platform::foundation::Sandbox::setHome(root_ + "/home");
    platform::foundation::Sandbox::createFolders();
    platform::foundation::UserDefaults::resetStandard();
    platform::security::Keychain::setSharedRoot(root_ + "/keychain");
    auto m = PEXOMainManager::sharedManager();
    m->setLoginShareMode(3);
    m->setDelegate({});
  }
  void TearDown() override {
    PEXOMainManager::sharedManager()->setDelegate({});
    platform::foundation::Settings::clearOverrides();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  std::string root_;
};

}  // namespace accounttest
