// Device-token answers stored on the login queue's threads while the main
// thread reads the store, and a cancel while other requests are in flight.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "kits/account/PEXOLib/Classes/PEXOLoginShareService.h"
#include "signin_test_support.h"

namespace {

using accounttest::Answers;
using platform::foundation::Value;

class SigninThreads : public accounttest::Signin {};

TEST_F(SigninThreads, AnswersStoredOnTheQueueWhileMainReadsTheStore) {
  // Device registrations one after another (each stores on a queue thread),
  // a failing token login, and account-host answers handled on the queue's
  // other threads at the same time, while main keeps reading the store.
  constexpr int kRegistrations = 4;
  auto user = addUser("reader");
  Answers device, other;
  std::function<void()> next = [&] {
    service->registerAndLoginByDeviceOnCompletion_onError(
        [&](const Value& v) {
          device.done.push_back(v);
          if (device.count() < kRegistrations) next();
        },
        device.error());
  };
  next();
  for (int i = 0; i < 6; ++i)
    service->getUserInfo_onCompletion_onError("ks-" + user.uid, other.completion(), other.error());
  int reads = 0;
  ASSERT_TRUE(until([&] {
    auto current = m->currentLoginModel();
    auto token = m->deviceToken();
    if (current) service->modelFromDeviceLogin(current);
    ++reads;
    return device.count() == kRegistrations && other.count() == 6;
  }));
  peer().fault("PEXO_DEVICE_HOST", "/vellid/device/login",
               fqpeer::Fault::replace(fqtest::Reply::json(R"({"error_code":102})")));
  service->loginWithDeviceToken_onCompletion_onError("stale", device.completion(), device.error());
  for (int i = 0; i < 6; ++i)
    service->getUserInfo_onCompletion_onError("ks-" + user.uid, other.completion(), other.error());
  ASSERT_TRUE(until([&] {
    m->deviceToken();
    return device.count() == kRegistrations + 1 && other.count() == 12;
  }));
  EXPECT_EQ(device.done.size(), static_cast<size_t>(kRegistrations));
  EXPECT_EQ(other.done.size(), 12u);
  EXPECT_GT(reads, 0);
  EXPECT_EQ(m->deviceToken().value_or(""), "");
  for (const auto& answer : device.done) {
    auto model = std::make_shared<PEXOLoginModel>();
    model->uid = answer["uid"].string();
    EXPECT_TRUE(service->modelFromDeviceLogin(model)) << answer["uid"].string();
  }
}

TEST_F(SigninThreads, ClearingWhileAnswersArriveDropsOnlyTheEarlierOnes) {
  auto user = addUser("threads");
  Answers early, late;
  for (int i = 0; i < 4; ++i)
    service->getUserInfo_onCompletion_onError("ks-" + user.uid, early.completion(), early.error());
  m->clearAllRequest();
  for (int i = 0; i < 4; ++i)
    service->getUserInfo_onCompletion_onError("ks-" + user.uid, late.completion(), late.error());
  ASSERT_TRUE(until([&] { return late.count() == 4; }));
  ASSERT_TRUE(peer().waitFor("PEXO_ACCOUNT_HOST", "/v2/pexo/center/getuinfo", 4));
  platform::foundation::RunLoop::main().runUntilIdle();
  EXPECT_EQ(early.count(), 0u);
  EXPECT_EQ(late.done.size(), 4u);
}

TEST_F(SigninThreads, ClearBetweenAStoredDeviceAnswerAndItsHopToMainRunsNoBlock) {
  // Main does not pump while the answer is stored on the queue's thread, so
  // that thread waits in its hop to main; the clear comes in between.
  auto store = PEXOLoginShareService::sharedInstance();
  for (int round = 0; round < 3; ++round) {
    store->clearDeviceToken();
    Answers device;
    service->registerAndLoginByDeviceOnCompletion_onError(device.completion(), device.error());
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (store->readDeviceToken().value_or("").empty() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::yield();
    ASSERT_FALSE(store->readDeviceToken().value_or("").empty()) << round;
    m->clearAllRequest();
    platform::foundation::RunLoop::main().runFor(50);
    platform::foundation::RunLoop::main().runUntilIdle();
    EXPECT_EQ(device.count(), 0u) << round;
  }
  // A request sent after the clear is answered.
  Answers after;
  service->registerAndLoginByDeviceOnCompletion_onError(after.completion(), after.error());
  ASSERT_TRUE(until([&] { return after.count() == 1; }));
  EXPECT_EQ(after.done.size(), 1u);
}

}  // namespace
