// A push kit in a fresh state (settings file, statistics log, user defaults
// and keychain tokens gone; a manual clock at 2024-01-15 10:00:00 UTC, the
// zone UTC+8), a peer serving the channel over TLS and "/pushlog", and a
// delegate that records the answers.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kits/push/KPush.h"
#include "kits/push/KPushStatistics.h"
#include "kits/push/KPushUtility.h"
#include "platform/device/device_profile.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/files.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/settings.h"
#include "platform/foundation/user_defaults.h"
#include "platform/security/keychain.h"
#include "tools/peer/peer.h"
#include "tools/peer/push_module.h"

namespace pushtest {

namespace pf = platform::foundation;
using pf::Value;

// Seconds since 1970 in UTC. Statistics write it as "1705312800"; the bind request adds 28800 for
// the zone.
constexpr double kTenOClock = 1705312800.0;

// Keeps every answer with its method name in order of arrival, so tests can count them, take the
// last or go back to an earlier one by index.
struct Recorder : KPushDelegate {
  std::vector<std::pair<std::string, Value>> answers;
  void onMethod_response(const std::string& method, const Value& response) override {
    answers.emplace_back(method, response);
  }
};

class PushTest : public ::testing::Test {
 protected:
  // The order matters. The module joins the peer before it starts, and the peer's addresses and
  // test certificate are in the settings before the kit is used. The clock and device profile come
  // before reset(), and the delegate after it, because reset() also resets KPush.
  void SetUp() override {
    std::string error;
    peer_.add(push_);
    ASSERT_TRUE(peer_.start(&error)) << error;
    for (const auto& [key, url] : peer_.settings()) pf::Settings::override(key, url);
    pf::Settings::override("FQ_HTTP_CA_FILE", fqpeer::Peer::repositoryCertDir() + "/test-ca.pem");
    clock_ = std::make_shared<pf::ManualClock>(kTenOClock);
    pf::setCurrentClock(clock_);
    platform::device::DeviceProfile::setCurrent(platform::device::DeviceProfile());
    reset();
    KPush::setDelegate(recorder_);
  }
  // Resets the kits first and then drains the main loop, so leftover work still runs under the
  // manual clock and the test settings. Only then are the clock and the overrides taken back.
  void TearDown() override {
    KPushStatisticsManager::resetForTesting();
    KPush::resetForTesting();
    pf::RunLoop::main().runUntilIdle();
    pf::setCurrentClock(nullptr);
    for (const char* key : {"KPUSH_DEFAULT_HOST", "KPUSH_STATS_HOST", "FQ_HTTP_CA_FILE", "KPUSH_HOST"})
      pf::Settings::removeOverride(key);
  }
  // A new process over the same stored state.
  static void restart() {
    KPushStatisticsManager::resetForTesting();
    KPush::resetForTesting();
  }
  // And a new installation.
  void reset() {
    restart();
    pf::Sandbox::createFolders();
    for (const std::string& path :
         {KPushUtility::documentsPlistPath("settings"), KPushStatisticsManager::logPath()})
      if (pf::FileManager::fileExists(path)) pf::FileManager::removeItem(path);
    for (const char* key : {"kpush_app_version_old", "kpush_everLaunched"})
      pf::UserDefaults::standard()->removeObjectForKey(key);
    // The tokens live in the keychain, not in the settings file, so deleting the file alone would
    // hand them on to the next test.
    for (const char* key : {"access_token", "ksuss"}) {
      platform::security::KeychainAttributes item;
      item.service = "KPush";
      item.account = key;
      platform::security::Keychain::shared()->remove(item);
    }
    // The peer's record and the recorder are emptied last, so counts in a test start at zero.
    push_->clear();
    recorder_->answers.clear();
  }
  // Waits for n answers in all.
  bool answered(size_t n) {
    // n is the total since reset(), not the number of new answers. Returns false when 8 seconds
    // pass first, so callers assert the result before they read an answer.
    return pf::RunLoop::main().runUntil([&] { return recorder_->answers.size() >= n; }, 8000);
  }
  // Needs at least one recorded answer. The reference points into the vector and may dangle once
  // another answer is added, so copy the value if it must outlast the next request.
  const Value& last() const { return recorder_->answers.back().second; }
  // nullopt means that there is no such entry; an entry emptied by an unbind gives "".
  static std::optional<std::string> setting(const char* key) { return KPushUtility::getPlist_attribute("settings", key); }

  fqpeer::Peer peer_{fqpeer::Options{}, false};
  std::shared_ptr<fqpeer::PushModule> push_ = std::make_shared<fqpeer::PushModule>();
  std::shared_ptr<pf::ManualClock> clock_;
  std::shared_ptr<Recorder> recorder_ = std::make_shared<Recorder>();
};

}  // namespace pushtest
