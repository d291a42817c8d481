#include "tools/peer/mapdata_module.h"

#include <zlib.h>

#include <sstream>

namespace fqpeer {

namespace {

void put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
}

std::vector<std::string> splitCommas(const std::string& text) {
  std::vector<std::string> out;
  if (text.empty()) return out;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) out.push_back(item);
  if (!text.empty() && text.back() == ',') out.emplace_back();
  return out;
}

Reply badRequest(const std::string& why) { return Reply::text(why, 400); }

}  // namespace

void MapDataModule::attach(const ModuleContext& context) {
  Module::attach(context);
  nlohmann::json index = context_.fixtures->json(name(), "units.json");
  if (!index.is_object() || !index.contains("units")) return;
  std::lock_guard<std::mutex> guard(mu_);
  for (auto& [key, u] : index["units"].items()) {
    Unit unit;
    unit.empty = u.value("empty", false);
    unit.version = u.value("version", 0u);
    unit.packed = u.value("packed", false);
    if (!unit.empty) {
      auto bytes = context_.fixtures->bytes(name(), u.value("file", std::string()));
      if (!bytes) continue;
      unit.bytes = *bytes;
    }
    units_[key] = unit;
  }
}

void MapDataModule::putUnit(const std::string& key, Unit unit) {
  std::lock_guard<std::mutex> guard(mu_);
  units_[key] = std::move(unit);
}

void MapDataModule::removeUnit(const std::string& key) {
  std::lock_guard<std::mutex> guard(mu_);
  units_.erase(key);
}

void MapDataModule::setMaxRecords(int n) {
  std::lock_guard<std::mutex> guard(mu_);
  maxRecords_ = n;
}

std::string MapDataModule::record(const Unit& unit) {
  std::string data = unit.bytes;
  if (unit.packed) {
    uLongf n = compressBound(unit.bytes.size());
    data.resize(n);
    compress2(reinterpret_cast<Bytef*>(data.data()), &n, reinterpret_cast<const Bytef*>(unit.bytes.data()),
              unit.bytes.size(), 9);
    data.resize(n);
  }
  bool packed = unit.packed && data.size() < unit.bytes.size();  // packed only when smaller
  if (!packed) data = unit.bytes;
  std::string r;
  put32(r, unit.version);
  put32(r, 1000);
  put32(r, static_cast<uint32_t>(unit.bytes.size()));
  put32(r, packed ? static_cast<uint32_t>(data.size()) : 0);
  return r + data;
}

Reply MapDataModule::answer(const Request& request) {
  if (request.path() != "/high/" && request.path() != "/low/") return Reply::text("not found", 404);
  std::string qt = request.paramOr("qt");
  if (qt == "vUnit") return unitAnswer(request);
  return badRequest("unknown qt");
}

Reply MapDataModule::unitAnswer(const Request& request) {
  if (request.paramOr("fv") != "1000") return badRequest("fv");
  std::vector<std::string> keys = splitCommas(request.paramOr("c"));
  std::vector<std::string> versions = splitCommas(request.paramOr("v"));
  if (keys.empty() || keys.size() != versions.size() || keys.size() > 30) return badRequest("c and v");
  std::vector<std::string> records;
  std::vector<int32_t> sizes;
  {
    std::lock_guard<std::mutex> guard(mu_);
    size_t n = maxRecords_ < 0 ? keys.size() : std::min(keys.size(), static_cast<size_t>(maxRecords_));
    for (size_t i = 0; i < n; ++i) {
      auto it = units_.find(keys[i]);
      if (it == units_.end()) {
        sizes.push_back(0);
      } else if (it->second.empty) {
        sizes.push_back(-1);
      } else if (versions[i] != "0" && versions[i] == std::to_string(it->second.version)) {
        sizes.push_back(-2);
      } else {
        records.push_back(record(it->second));
        sizes.push_back(static_cast<int32_t>(records.back().size()));
      }
    }
  }
  std::string body;
  put32(body, static_cast<uint32_t>(sizes.size()));
  for (int32_t s : sizes) {
    put32(body, static_cast<uint32_t>(s));
    put32(body, 0);
  }
  for (const std::string& r : records) body += r;
  Reply reply = Reply::bytes(body);
  reply.ranges = true;
  return reply;
}

}  // namespace fqpeer
