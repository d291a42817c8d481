// The usage-statistics service as the peer serves it:
//   MOBSTAT_HOST "/app.gif"  POST of a gzip-compressed JSON log with its
//                header "he"; the logs are kept and answered 200 unless a
//                test scripts 204, 500 or a late answer.
// Any thread.
#pragma once

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/peer/peer.h"

namespace fqpeer {

// The bytes of a gzip (or zlib) stream restored; nothing when it does not
// decode or would pass maxBytes.
std::optional<std::string> gunzipText(std::string_view data, size_t maxBytes = 64u << 20);

class StatsModule : public Module {
 public:
  std::string name() const override { return "stats"; }
  std::vector<Host> hosts() const override { return {Host("MOBSTAT_HOST")}; }
  Reply answer(const Request& request) override;

  // The next answers' statuses in order (after them: 200). kLate answers
  // 200 after lateMs, past a short client time-out.
  static constexpr int kLate = -1;
  void script(std::vector<int> statuses, int lateMs = 1500);
  // Logs received (decoded JSON), with the status each was answered.
  struct Upload {
    nlohmann::json log;
    int status = 0;
  };
  std::vector<Upload> uploads() const;
  void clear();

 private:
  mutable std::mutex mu_;
  std::deque<int> script_;
  int lateMs_ = 1500;
  std::vector<Upload> uploads_;
};

}  // namespace fqpeer
