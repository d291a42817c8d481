// One loopback server for the whole test program (the URL table keeps the
// hosts it saw first), a manual clock, and readers of form, JSON and
// multipart bodies.
#pragma once

#include <gtest/gtest.h>

#include <any>
#include <memory>
#include <string>
#include <vector>

#include "app/core/web_service.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/json.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/settings.h"
#include "platform/foundation/user_defaults.h"
#include "tests/support/test_server.h"

namespace fqtest {

// Supplies the service tests with one server, a recorder for delegate answers and readers for the
// bodies the server received. ServicesTest points the host settings at that server, clears old
// requests and installs a manual clock; its TearDown resets clock, settings and defaults. A test
// starts a call with a Recorder as delegate, runs the main loop in waitFor until the answer is in,
// then calls settle for what is still queued. The server is created on first use and never
// deleted, so it outlasts all tests.
inline TestServer& sharedServer() {
  static TestServer* server = new TestServer();
  return *server;
}

// Everything the delegate heard.
struct Recorder : TaskManageDelegate {
  struct Call {
    int32_t state;
    std::any data;
  };
  std::vector<Call> calls;
  void completeWithState_andData(int32_t state, const std::any& data) override {
    // Keeps its own copy of the data, so a test can read it after the callback has returned.
    calls.push_back({state, data});
  }
  // Gives an empty Value when there is no such answer or it holds another type, so a wrong answer
  // fails an expectation instead of crashing the test.
  platform::foundation::Value value(size_t i = 0) const {
    if (i >= calls.size()) return {};
    if (auto* v = std::any_cast<platform::foundation::Value>(&calls[i].data)) return *v;
    return {};
  }
};

struct Part {
  std::string name, filename, content;
};

// The parts of a multipart body, in order.
inline std::vector<Part> multipartParts(const std::string& body) {
  std::vector<Part> parts;
  // Has to match the boundary the app sends, with its two leading dashes; with another one no
  // parts are found.
  const std::string delimiter = "--BoundaryuwYcfA2AIgxqIxA0278";
  size_t pos = body.find(delimiter);
  while (pos != std::string::npos) {
    size_t start = pos + delimiter.size();
    // Two dashes right after the delimiter mark the end of the body.
    if (body.compare(start, 2, "--") == 0) break;
    start += 2;  // CRLF
    size_t next = body.find(delimiter, start);
    if (next == std::string::npos) break;
    // The line break before the next delimiter belongs to the delimiter, so two bytes are taken
    // off the content.
    std::string part = body.substr(start, next - start - 2);
    size_t headEnd = part.find("\r\n\r\n");
    std::string head = part.substr(0, headEnd);
    Part p;
    p.content = part.substr(headEnd + 4);
    auto quoted = [&](const std::string& key) {
      size_t k = head.find(key + "=\"");
      if (k == std::string::npos) return std::string();
      k += key.size() + 2;
      return head.substr(k, head.find('"', k) - k);
    };
    // The leading space matters: without it the search would also match the end of filename=".
    p.name = quoted(" name");
    p.filename = quoted("filename");
    parts.push_back(p);
    pos = next;
  }
  return parts;
}

inline std::string partValue(const std::vector<Part>& parts, const std::string& name) {
  for (const auto& p : parts)
    if (p.name == name) return p.content;
  // The control character keeps "no such part" apart from an empty or ordinary value.
  return "\x01(absent)";
}

inline std::string percentDecode(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // Both digits must be there: %41 becomes A, while a cut-off %4 at the end is copied as it
    // stands.
    if (s[i] == '%' && i + 2 < s.size()) {
      out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else if (s[i] == '+') {
      out += ' ';
    } else {
      out += s[i];
    }
  }
  return out;
}

// Keys and values of a form body, in order.
inline std::vector<std::pair<std::string, std::string>> formFields(const std::string& body) {
  std::vector<std::pair<std::string, std::string>> fields;
  size_t start = 0;
  while (start < body.size()) {
    size_t end = body.find('&', start);
    if (end == std::string::npos) end = body.size();
    std::string item = body.substr(start, end - start);
    size_t eq = item.find('=');
    // Splitting comes before decoding, so an escaped & or = inside a value does not cut it. An
    // item without "=" becomes a key with an empty value: a=1&b gives (a,1) and (b,"").
    fields.emplace_back(percentDecode(item.substr(0, eq)),
                        eq == std::string::npos ? "" : percentDecode(item.substr(eq + 1)));
    start = end + 1;
  }
  return fields;
}

// With a repeated key the first value wins.
inline std::string formValue(const std::string& body, const std::string& key) {
  for (const auto& [k, v] : formFields(body))
    if (k == key) return v;
  return "\x01(absent)";
}

class ServicesTest : public testing::Test {
 protected:
  void SetUp() override {
    using platform::foundation::Settings;
    using platform::foundation::Value;
    TestServer& server = sharedServer();
    for (const char* key : {"FERNQUILL_HOST.prod", "FERNQUILL_HOST.test", "RW_HOST.prod", "RW_HOST.test",
                            "FERNQUILL_MARK_HOST.prod", "FERNQUILL_MARK_HOST.test"})
      Settings::override(key, Value(server.baseURL()));
    // These two turn up in requests as the default parameters app_id=1000 and version_code=27.
    Settings::override("Auto Update App ID", Value("1000"));
    Settings::override("Auto Update Version Code", Value("27"));
    server.clearRequests();
    clock_ = std::make_shared<platform::foundation::ManualClock>(1700000000.123);
    platform::foundation::setCurrentClock(clock_);
  }
  void TearDown() override {
    platform::foundation::setCurrentClock(nullptr);
    platform::foundation::Settings::resetForTesting();
    platform::foundation::UserDefaults::resetStandard();
  }

  TestServer& server() { return sharedServer(); }
  // Returns false when the time runs out. It asks for at least n answers, so a test that wants
  // exactly n has to check the count itself.
  bool waitFor(const Recorder& r, size_t n = 1, int timeoutMs = 10000) {
    return platform::foundation::RunLoop::main().runUntil([&] { return r.calls.size() >= n; },
                                                          timeoutMs);
  }
  // Runs what is already queued.
  void settle() { platform::foundation::RunLoop::main().runUntilIdle(); }

  std::shared_ptr<platform::foundation::ManualClock> clock_;
};

}  // namespace fqtest
