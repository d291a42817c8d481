#include "tools/peer/mapdata_module.h"

#include <zlib.h>

#include <cstdlib>
#include <optional>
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
  std::lock_guard<std::mutex> guard(mu_);
  nlohmann::json version = context_.fixtures->json(name(), "version.json");
  if (version.is_object() && version.contains("content") && version["content"].is_object())
    version_ = version["content"];
  nlohmann::json files = context_.fixtures->json(name(), "files.json");
  if (files.is_object())
    for (auto& [what, file] : files.items())
      if (auto bytes = file.is_string() ? context_.fixtures->bytes(name(), file.get<std::string>()) : std::nullopt)
        files_[what] = *bytes;
  nlohmann::json cities = context_.fixtures->json(name(), "cities.json");
  if (cities.is_object())
    for (auto& [id, c] : cities.items()) {
      if (!c.is_object()) continue;
      auto bytes = context_.fixtures->bytes(name(), c.value("file", std::string()));
      if (!bytes) continue;
      cities_[std::atoi(id.c_str())] = City{*bytes, c.value("version", 0)};
    }
  nlohmann::json index = context_.fixtures->json(name(), "units.json");
  if (!index.is_object() || !index.contains("units")) return;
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

void MapDataModule::setVersion(nlohmann::json content) {
  std::lock_guard<std::mutex> guard(mu_);
  version_ = std::move(content);
}

nlohmann::json MapDataModule::version() const {
  std::lock_guard<std::mutex> guard(mu_);
  return version_;
}

void MapDataModule::putFile(const std::string& what, std::string bytes) {
  std::lock_guard<std::mutex> guard(mu_);
  files_[what] = std::move(bytes);
}

void MapDataModule::putCity(int id, City city) {
  std::lock_guard<std::mutex> guard(mu_);
  cities_[id] = std::move(city);
}

void MapDataModule::removeCity(int id) {
  std::lock_guard<std::mutex> guard(mu_);
  cities_.erase(id);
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
  if (qt == "vVer") return versionAnswer(request);
  if (qt == "vFile") return fileAnswer(request);
  if (qt == "vCity") return cityAnswer(request);
  return badRequest("unknown qt");
}

Reply MapDataModule::versionAnswer(const Request& request) {
  if (request.paramOr("p") != "map") return badRequest("p");
  std::vector<std::string> ids = splitCommas(request.paramOr("c"));
  std::vector<std::string> versions = splitCommas(request.paramOr("v"));
  if (ids.size() != versions.size()) return badRequest("c and v");
  nlohmann::json answer = {{"result", {{"error", 0}}}};
  nlohmann::json extend = nlohmann::json::array();
  {
    std::lock_guard<std::mutex> guard(mu_);
    answer["content"] = version_;
    for (size_t i = 0; i < ids.size(); ++i) {
      auto it = cities_.find(std::atoi(ids[i].c_str()));
      if (it == cities_.end() || std::to_string(it->second.version) == versions[i]) continue;
      extend.push_back({{"cityid", it->first}, {"ver", it->second.version}, {"size", it->second.bytes.size()}});
    }
  }
  if (!extend.empty()) answer["extend"] = extend;
  return Reply::json(answer.dump()).withRanges();
}

Reply MapDataModule::fileAnswer(const Request& request) {
  static const std::map<std::string, std::string> kFormats = {{"cityidx", "1"}, {"hotcity", "1"}, {"rsc", "1"},
                                                              {"mstyle", "102"}, {"sstyle", "102"}, {"istyle", "103"}};
  std::string what = request.paramOr("c");
  auto format = kFormats.find(what);
  if (format == kFormats.end()) return badRequest("c");
  if (request.paramOr("fv") != format->second) return badRequest("fv");
  std::lock_guard<std::mutex> guard(mu_);
  auto it = files_.find(what);
  if (it == files_.end()) return Reply::text("no such file", 404);
  return Reply::bytes(it->second).withRanges();
}

Reply MapDataModule::cityAnswer(const Request& request) {
  if (request.paramOr("fv") != "1000") return badRequest("fv");
  std::string c = request.paramOr("c");
  if (c.empty() || c.find_first_not_of("0123456789") != std::string::npos || !request.param("v")) return badRequest("c and v");
  std::lock_guard<std::mutex> guard(mu_);
  auto it = cities_.find(std::atoi(c.c_str()));
  if (it == cities_.end()) return Reply::text("no such city", 404);
  return Reply::bytes(it->second.bytes).withRanges();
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
