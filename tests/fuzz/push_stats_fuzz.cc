// The push and statistics kits' readers of stored and received bytes: the
// crash record file, a damaged pending log, a push statistics log entry and
// a channel answer.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "kits/push/KPush.h"
#include "kits/push/KPushStatistics.h"
#include "kits/stats/KestuMobStatExceptionHandler.h"
#include "kits/stats/KestuMobStatLogManager.h"
#include "platform/foundation/json.h"
#include "platform/foundation/user_defaults.h"
#include "tests/fuzz/fuzz_home.h"

namespace {
struct Sink : KPushDelegate {
  void onMethod_response(const std::string&, const platform::foundation::Value&) override {}
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace pf = platform::foundation;
  fuzzHome();
  static auto sink = std::make_shared<Sink>();
  KPush::setDelegate(sink);  // no settings file: statistics stay off
  const std::string text(reinterpret_cast<const char*>(data), size);
  KestuMobStatExceptionHandler::parseRecords(text);
  const pf::Value value = pf::parseJson(text).value;
  if (auto record = Behavior::BehaviorFromCache(value)) record->dumpCache();
  auto connector = MethodConnector::request_body_delegate(size % 2 ? "bind" : "unbind", "", nullptr);
  KPush::sharedInstance()->onResponse_data_errorCode(*connector, pf::Bytes(data, data + size), 0);
  pf::UserDefaults::standard()->setObject_forKey(value.isNull() ? pf::Value(text) : value, "KestuMobStatLogKey");
  auto manager = KestuMobStatLogManager::sharedManager();
  manager->syncPutEvent(pf::Value::dict({{"i", "e"}, {"l", "l"}, {"c", 1}, {"t", 1.7e12}, {"d", 0}, {"s", "0|"}}));
  manager->getInprogressSession();
  return 0;
}
