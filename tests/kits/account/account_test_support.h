// A fresh sandbox and keychain for each test of the account kit, and the
// shared façade reset to the given share mode with no delegate.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "kits/account/PEXOLib/Classes/PEXOMainManager.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/settings.h"
#include "platform/foundation/user_defaults.h"
#include "platform/security/keychain.h"
#include "tests/support/fresh_sandbox.h"

namespace accounttest {

class FreshStores : public testing::Test {
 protected:
  void SetUp() override {
    sandbox_.emplace("fq-acct");
    root_ = sandbox_->root();
    auto m = PEXOMainManager::sharedManager();
    m->setLoginShareMode(3);
    m->setDelegate({});
  }
  void TearDown() override {
    PEXOMainManager::sharedManager()->setDelegate({});
    sandbox_.reset();
  }

  std::optional<fqtest::FreshSandbox> sandbox_;
  std::string root_;
};

}  // namespace accounttest
