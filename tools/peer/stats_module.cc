#include "tools/peer/stats_module.h"

#include <zlib.h>

namespace fqpeer {

std::optional<std::string> gunzipText(std::string_view data, size_t maxBytes) {
  z_stream zs{};
  if (inflateInit2(&zs, 15 + 32) != Z_OK) return std::nullopt;
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  std::string out;
  char buffer[16384];
  int rc = Z_OK;
  while (rc == Z_OK) {
    zs.next_out = reinterpret_cast<Bytef*>(buffer);
    zs.avail_out = sizeof buffer;
    rc = inflate(&zs, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - zs.avail_out);
    if (out.size() > maxBytes || (rc == Z_BUF_ERROR && zs.avail_in == 0)) break;
  }
  inflateEnd(&zs);
  if (rc != Z_STREAM_END || zs.avail_in != 0) return std::nullopt;
  return out;
}

void StatsModule::script(std::vector<int> statuses, int lateMs) {
  std::lock_guard lock(mu_);
  script_.assign(statuses.begin(), statuses.end());
  lateMs_ = lateMs;
}

std::vector<StatsModule::Upload> StatsModule::uploads() const {
  std::lock_guard lock(mu_);
  return uploads_;
}

void StatsModule::clear() {
  std::lock_guard lock(mu_);
  uploads_.clear();
  script_.clear();
}

Reply StatsModule::answer(const Request& request) {
  if (request.path() != "/app.gif") return Reply::code(404);
  if (request.method() != "POST") return Reply::code(405);
  auto text = gunzipText(request.http.body);
  auto log = text ? parseJSON(*text) : nlohmann::json();
  // A log the service cannot read is refused as the service does: 400.
  if (!log.is_object() || !log.contains("he") || !log["he"].is_object()) return Reply::code(400);
  std::lock_guard lock(mu_);
  int status = 200;
  if (!script_.empty()) {
    status = script_.front();
    script_.pop_front();
  }
  Reply reply = Reply::code(status == kLate ? 200 : status);
  if (status == kLate) reply.delayMs = lateMs_;
  uploads_.push_back({std::move(log), status});
  return reply;
}

}  // namespace fqpeer
