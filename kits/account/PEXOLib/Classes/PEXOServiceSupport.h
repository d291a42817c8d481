// Small pieces shared by the kit's native request code.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "kits/account/PEXOLib/Classes/PEXOLoginModel.h"
#include "platform/foundation/value.h"
#include "platform/network/url_request.h"

namespace platform::network {
class URLLoadHandle;
}  // namespace platform::network

// The loads of a service in flight and the generation that a cancel
// advances: an answer whose generation is past reaches no block. Any thread.
class PEXORequestTracker {
 public:
  struct Ticket {
    uint64_t id, generation;
  };
  Ticket begin();
  void add(uint64_t id, std::shared_ptr<platform::network::URLLoadHandle> handle);
  void done(uint64_t id);
  bool current(uint64_t generation) const { return generation_.load() == generation; }
  // Advances the generation and cancels every load in flight.
  void cancelAll();

 private:
  std::mutex mu_;
  std::map<uint64_t, std::shared_ptr<platform::network::URLLoadHandle>> loads_;
  uint64_t next_ = 0;
  std::atomic<uint64_t> generation_{0};
};

namespace PEXOServiceSupport {
// Sets key to the text, an empty one included; a missing text leaves it out
// (so it is neither signed nor sent).
void setText(platform::foundation::Value& params, const std::string& key, const PEXOText& text);
// Sets key to a text whose empty value means none (a façade setting such as
// appid or tpl, an argument given as ""): then the key is left out.
void setNonEmpty(platform::foundation::Value& params, const std::string& key, const std::string& text);
// {"errno": code as text, "errmsg": description} of a transport failure.
platform::foundation::Value failureDictionary(const platform::network::URLError& error);
// {"errno": -100, "errmsg": "未知错误"}.
platform::foundation::Value unknownDictionary();
// The answer of a load as the signed frame hands it over: the failure
// dictionary, the -100 dictionary for a body that is not a JSON object, or
// the object (*parsed set).
platform::foundation::Value frameAnswer(const std::optional<platform::foundation::Bytes>& data,
                                        const std::optional<platform::network::URLError>& failure, bool* parsed);
// {"errno": -702, "errmsg": "服务异常，请重试"}.
platform::foundation::Value serviceErrorDictionary();
// Lower-case MD5 hex of the device UID.
std::string deviceCuid();
// The shared store's device id, else deviceCuid().
std::string sharedCuid();
// Lower-case MD5 hex of the façade's imei.
std::string clientid();
// The path of an address ("/v2/pexo/login"); "" when it has none.
std::string pathOf(const std::string& url);
// The "di" value of an address's path; "" when it cannot be made.
std::string diFor(const std::string& url);
// Whether text is present and not empty.
inline bool filled(const PEXOText& t) { return t && !t->empty(); }
}  // namespace PEXOServiceSupport
