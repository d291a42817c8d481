// A peer with the account module, its hosts written into the settings, and
// the test CA trusted.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "platform/foundation/settings.h"
#include "tools/peer/account_module.h"
#include "tools/peer/peer.h"

namespace accounttest {

struct AccountPeer {
  fqpeer::Peer peer{fqpeer::Options{}, false};
  std::shared_ptr<fqpeer::AccountModule> account = std::make_shared<fqpeer::AccountModule>();

  AccountPeer() {
    peer.add(account);
    std::string error;
    EXPECT_TRUE(peer.start(&error)) << error;
    using platform::foundation::Settings;
    for (const auto& [key, url] : peer.settings()) Settings::override(key, url);
    Settings::override("FQ_HTTP_CA_FILE", fqpeer::Peer::repositoryCertDir() + "/test-ca.pem");
  }
};

}  // namespace accounttest
