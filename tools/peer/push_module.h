// The push service as the peer serves it:
//   KPUSH_DEFAULT_HOST (TLS) "/rest/2.0/channel/<channel id>|channel": the
//       channel REST API: form bodies "method=bind|unbind|settags|deltags|
//       listags" with the common parameters; it checks "vcode" (MD5 of the
//       timestamp and KPUSH_VCODE_CONSTANT) and the credentials ("apikey" of
//       KPUSH_API_KEY, an "access_token", or "ksuss" with "appid"), keeps
//       bindings and tags, and answers {"request_id", "error_code",
//       "error_msg"} errors in the service's shape. Tests script answers.
//   KPUSH_STATS_HOST "/pushlog": form "stats" (Base64 of a gzip stream whose
//       magic is KPUSH_STATS_GZIP_MAGIC), "os", "pbVer"; the reports are
//       decoded and kept, answered {"error_code": 0} unless scripted.
// Any thread.
#pragma once

#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tools/peer/peer.h"

namespace fqpeer {

class PushModule : public Module {
 public:
  std::string name() const override { return "push"; }
  std::vector<Host> hosts() const override {
    return {Host::secure("KPUSH_DEFAULT_HOST"), Host("KPUSH_STATS_HOST")};
  }
  Reply answer(const Request& request) override;

  // The next channel answers, in order, instead of the service's own.
  void scriptChannel(std::vector<Reply> replies);
  // The next "/pushlog" answers' error codes; kNoCode answers a body
  // without "error_code".
  static constexpr int kNoCode = -1;
  void scriptPushlog(std::vector<int> codes);

  struct ChannelCall {
    std::string path;
    std::vector<std::pair<std::string, std::string>> params;
    int errorCode = 0;  // what the service answered (0 success)
  };
  std::vector<ChannelCall> channelCalls() const;
  // Decoded "/pushlog" reports, with the code each was answered.
  struct Report {
    nlohmann::json report;
    int code = 0;
  };
  std::vector<Report> reports() const;
  // The tags of a channel.
  std::vector<std::string> tags(const std::string& channelId) const;
  void clear();

 private:
  Reply channel(const Request& request);
  Reply pushlog(const Request& request);

  mutable std::mutex mu_;
  std::deque<Reply> channelScript_;
  std::deque<int> pushlogScript_;
  std::vector<ChannelCall> calls_;
  std::vector<Report> reports_;
  std::map<std::string, std::vector<std::string>> tags_;  // channel id → tags
  std::map<std::string, std::string> channels_;           // device id → channel id
  int requests_ = 0;
};

}  // namespace fqpeer
