/*
 * Checks push requests the way a push server would and keeps what they change in memory. Requests
 * are split by host key into channel calls and log reports, and both paths share one mutex with
 * the scripting and reading methods that tests call from other threads. A scripted channel answer
 * is taken before the request is checked, while a scripted report code is taken only after the
 * report has been decoded. Bindings and tags live until clear() or the end of the module; nothing
 * goes to the state file.
 */
#include "tools/peer/push_module.h"

#include <openssl/evp.h>

#include <algorithm>

#include "platform/foundation/settings.h"
#include "tools/peer/stats_module.h"

namespace fqpeer {

namespace {

constexpr const char* kPrefix = "/rest/2.0/channel/";

nlohmann::json failure(const std::string& requestId, int code, const std::string& message) {
  return {{"request_id", requestId}, {"error_code", code}, {"error_msg", message}};
}

// Returns nullopt for a length that is not a multiple of 4 or for characters outside the alphabet;
// an empty text gives an empty string.
std::optional<std::string> base64Decode(const std::string& text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out(text.size() / 4 * 3, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return std::nullopt;
  size_t size = static_cast<size_t>(n);
  // EVP_DecodeBlock counts padding as zero bytes, so its result is a multiple of 3. One byte is
  // taken off per trailing "=": "QQ==" decodes to 3 bytes, less 2, which leaves "A".
  for (size_t i = text.size(); i > 0 && text[i - 1] == '='; --i) --size;
  out.resize(size);
  return out;
}

}  // namespace

// Replaces what is left of an earlier script instead of adding to it.
void PushModule::scriptChannel(std::vector<Reply> replies) {
  std::lock_guard lock(mu_);
  channelScript_.assign(replies.begin(), replies.end());
}

void PushModule::scriptPushlog(std::vector<int> codes) {
  std::lock_guard lock(mu_);
  pushlogScript_.assign(codes.begin(), codes.end());
}

std::vector<PushModule::ChannelCall> PushModule::channelCalls() const {
  std::lock_guard lock(mu_);
  return calls_;
}

std::vector<PushModule::Report> PushModule::reports() const {
  std::lock_guard lock(mu_);
  return reports_;
}

std::vector<std::string> PushModule::tags(const std::string& channelId) const {
  std::lock_guard lock(mu_);
  auto it = tags_.find(channelId);
  return it == tags_.end() ? std::vector<std::string>{} : it->second;
}

// The request counter is left alone, so request ids go on rising after a clear.
void PushModule::clear() {
  std::lock_guard lock(mu_);
  channelScript_.clear();
  pushlogScript_.clear();
  calls_.clear();
  reports_.clear();
  tags_.clear();
  channels_.clear();
}

Reply PushModule::answer(const Request& request) {
  if (request.host == "KPUSH_STATS_HOST") return pushlog(request);
  return channel(request);
}

Reply PushModule::channel(const Request& request) {
  // A path outside the prefix leaves no trace: no request id is used, no script entry is taken and
  // no call is recorded.
  if (request.path().rfind(kPrefix, 0) != 0) return Reply::code(404);
  using platform::foundation::Settings;
  // Held until the return, because the reply helper below and the binding and tag code use the
  // shared maps without locking again.
  std::lock_guard lock(mu_);
  const std::string requestId = std::to_string(++requests_);
  ChannelCall call{request.path(), request.params(), 0};
  auto reply = [&](const nlohmann::json& body, int status = 200) {
    // Success bodies carry no "error_code", so they are recorded as 0.
    call.errorCode = body.value("error_code", 0);
    calls_.push_back(call);
    return Reply::json(body.dump(), status);
  };
  // The script comes before the method, vcode and credential checks, so even a request that would
  // fail them uses up an entry. The call is recorded with -1, whatever code the scripted body
  // holds.
  if (!channelScript_.empty()) {
    Reply scripted = channelScript_.front();
    channelScript_.pop_front();
    call.errorCode = -1;
    calls_.push_back(call);
    return scripted;
  }
  if (request.method() != "POST") return reply(failure(requestId, 30601, "method not allowed"), 405);
  const std::string stamp = request.paramOr("timestamp");
  // The digest covers the timestamp text directly followed by the constant: for "100" and a
  // constant "k" it is the MD5 of "100k" in lower-case hexadecimal.
  if (stamp.empty() || request.paramOr("vcode") != md5Hex(stamp + Settings::stringForKey("KPUSH_VCODE_CONSTANT")))
    return reply(failure(requestId, 30602, "vcode invalid"), 401);
  // The setting must be non-empty as well; otherwise a request without "apikey" would match an
  // unset key.
  const bool keyed = request.paramOr("apikey") == Settings::stringForKey("KPUSH_API_KEY") &&
                     !Settings::stringForKey("KPUSH_API_KEY").empty();
  const bool tokened = !request.paramOr("access_token").empty();
  const bool ksussed = !request.paramOr("ksuss").empty() && !request.paramOr("appid").empty();
  if (!keyed && !tokened && !ksussed) return reply(failure(requestId, 30603, "credentials invalid"), 401);
  const std::string method = request.paramOr("method");
  // The whole rest of the path is the id, since ids made by bind contain a slash themselves.
  const std::string channelId = request.path().substr(std::string(kPrefix).size());
  if (method == "bind") {
    const std::string device = request.paramOr("device_id");
    if (device.empty() || request.paramOr("device_token").empty())
      return reply(failure(requestId, 30604, "param device_id or device_token missing"), 400);
    // The lookup inserts an empty entry for a new device, so size() already counts it: the first
    // device gets "ch", 12 digits of its digest and "/1". Binding a known device again returns the
    // id it has.
    std::string& bound = channels_[device];
    if (bound.empty()) bound = "ch" + md5Hex(device).substr(0, 12) + "/" + std::to_string(channels_.size());
    return reply({{"request_id", requestId},
                  {"response_params",
                   {{"appid", "push-app-1"}, {"user_id", "u" + md5Hex(device).substr(0, 8)}, {"channel_id", bound}}}});
  }
  if (method == "unbind") {
    // The map is keyed by device, so the channel is found by its value. An id that is not bound is
    // answered with success too, and the channel's tags stay.
    for (auto it = channels_.begin(); it != channels_.end(); ++it)
      if (it->second == channelId) {
        channels_.erase(it);
        break;
      }
    return reply({{"request_id", requestId}, {"response_params", nlohmann::json::object()}});
  }
  if (method == "settags" || method == "deltags") {
    auto list = parseJSON(request.paramOr("tags"));
    if (!list.is_array() || list.empty()) return reply(failure(requestId, 30605, "param tags invalid"), 400);
    auto& kept = tags_[channelId];
    // Setting a tag that is there or deleting one that is not changes nothing, so tags stay unique
    // and in the order they were first set. The answer lists all tags kept, not just those sent.
    for (const auto& tag : list) {
      if (!tag.is_string()) return reply(failure(requestId, 30605, "param tags invalid"), 400);
      auto at = std::find(kept.begin(), kept.end(), tag.get<std::string>());
      if (method == "settags" && at == kept.end()) kept.push_back(tag.get<std::string>());
      if (method == "deltags" && at != kept.end()) kept.erase(at);
    }
    return reply({{"request_id", requestId}, {"response_params", {{"tags", kept}}}});
  }
  if (method == "listags")
    return reply({{"request_id", requestId}, {"response_params", {{"tags", tags_[channelId]}}}});
  return reply(failure(requestId, 30606, "method not supported"), 400);
}

// Decodes and checks the form before taking the lock, as that needs no shared state. A form
// refused here is not recorded and uses no scripted code.
Reply PushModule::pushlog(const Request& request) {
  if (request.path() != "/pushlog") return Reply::code(404);
  auto bad = [](const char* what) { return Reply::json(nlohmann::json{{"error_code", 30700}, {"error_msg", what}}.dump()); };
  if (request.paramOr("os") != "ios" || request.paramOr("pbVer") != "1.0") return bad("param os or pbVer invalid");
  auto zipped = base64Decode(request.paramOr("stats"));
  const auto magic = platform::foundation::Settings::dataForKey("KPUSH_STATS_GZIP_MAGIC");
  // The stream must start with the two bytes from the setting. They are then overwritten with the
  // standard gzip magic, 1f 8b, which a gzip reader expects.
  if (!zipped || zipped->size() < 2 || magic.size() != 2 || static_cast<uint8_t>((*zipped)[0]) != magic[0] ||
      static_cast<uint8_t>((*zipped)[1]) != magic[1])
    return bad("stats not readable");
  (*zipped)[0] = static_cast<char>(0x1f);
  (*zipped)[1] = static_cast<char>(0x8b);
  auto text = gunzipText(*zipped);
  auto report = text ? parseJSON(*text) : nlohmann::json();
  if (!report.is_object()) return bad("stats not readable");
  std::lock_guard lock(mu_);
  int code = 0;
  if (!pushlogScript_.empty()) {
    code = pushlogScript_.front();
    pushlogScript_.pop_front();
  }
  // Reports are kept even when the script refuses them, each with the code it was answered;
  // without a script that is 0.
  reports_.push_back({std::move(report), code});
  if (code == kNoCode) return Reply::json(R"({"error_msg":"busy"})");
  return Reply::json(nlohmann::json{{"error_code", code}, {"error_msg", code ? "refused" : "success"}}.dump());
}

}  // namespace fqpeer
