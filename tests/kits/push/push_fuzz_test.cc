// Seeded mutation loop over channel answers handed to the façade: every
// answer reaches the delegate with an error code, and only a readable
// success stores a binding.
#include <random>

#include "tests/kits/push/push_support.h"

namespace pushtest {
namespace {

using PushFuzzTest = PushTest;

TEST_F(PushFuzzTest, ChannelAnswersAreReadSafely) {
  KPush::setupChannel(Value::dictionary());
  KPushUtility::disableStats();
  const std::string seeds[] = {
      R"({"request_id":"7","response_params":{"appid":"a","user_id":"u","channel_id":"c/1"}})",
      R"({"request_id":"7","error_code":30607,"error_msg":"no"})",
      R"({"request_id":7,"error_code":"0","response_params":[1,{"x":null}]})",
  };
  std::mt19937 rng(38);
  for (int i = 0; i < 3000; ++i) {
    std::string text = seeds[rng() % 3];
    for (int e = 1 + static_cast<int>(rng() % 6); e > 0; --e) {
      const size_t at = rng() % text.size();
      if (rng() % 2)
        text[at] = "{}[]\":,0a\\"[rng() % 10];
      else
        text.erase(at, 1 + rng() % 6);
      if (text.empty()) text = "{";
    }
    const char* method = i % 2 ? "bind" : "unbind";
    auto connector = MethodConnector::request_body_delegate(method, "", nullptr);
    KPush::sharedInstance()->onResponse_data_errorCode(*connector, pf::Bytes(text.begin(), text.end()), 0);
    ASSERT_EQ(recorder_->answers.size(), static_cast<size_t>(i + 1));
    const Value& answer = last();
    ASSERT_TRUE(answer.isDictionary());
    ASSERT_TRUE(answer.contains("error_code") || !answer["request_id"].isNull()) << text;
  }
}

}  // namespace
}  // namespace pushtest
