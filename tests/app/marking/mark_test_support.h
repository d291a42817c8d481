// Shared set-up of the marking tests: one peer for the program (the URL
// table keeps the hosts it saw first), the marking module's records, and a
// delegate that keeps what it heard.
#pragma once

#include <gtest/gtest.h>

#include <any>
#include <memory>
#include <string>
#include <vector>

#include "app/core/managers.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/settings.h"
#include "platform/foundation/user_defaults.h"
#include "platform/foundation/value.h"
#include "tests/support/peer_session.h"
#include "tests/support/program_peer.h"
#include "tools/peer/mark_module.h"
#include "tools/peer/peer.h"
#include "tools/peer/peer_settings.h"

namespace marktest {

namespace pf = platform::foundation;

inline fqpeer::Peer& peer() { return fqtest::programPeer(); }

inline std::shared_ptr<fqpeer::MarkModule> markModule() { return peer().module<fqpeer::MarkModule>("mark"); }

// Everything a marking delegate heard, in order; rank-list answers are
// marked.
struct MarkRecorder : MarkManageDelegate {
  struct Call {
    int32_t state;
    std::any data;
    bool rankList;
  };
  std::vector<Call> calls;
  void completeMarkWithState_andData(int32_t state, const std::any& data) override {
    calls.push_back({state, data, false});
  }
  void completeGetTaskRankListWithState_andData(int32_t state, const std::any& data) override {
    calls.push_back({state, data, true});
  }
  pf::Value value(size_t i = 0) const {
    if (i >= calls.size()) return {};
    if (auto* v = std::any_cast<pf::Value>(&calls[i].data)) return *v;
    return {};
  }
  bool waitFor(size_t n = 1, int timeoutMs = 10000) const {
    return pf::RunLoop::main().runUntil([&] { return calls.size() >= n; }, timeoutMs);
  }
};

class PeerTest : public testing::Test {
 protected:
  void SetUp() override {
    peer();
    pf::UserDefaults::standard()->setObject_forKey(pf::Value("4242"), "wendrel_uid");
    fqtest::SignInOnPeer(peer(), "4242");  // that account's session, as after its sign-in
    markModule()->reset();
  }
  void TearDown() override {
    pf::RunLoop::main().runUntilIdle();
    peer().clearFaults();
    peer().clearRecords();
    markModule()->reset();
  }
};

}  // namespace marktest
