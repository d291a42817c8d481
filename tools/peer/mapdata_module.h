// The map data service as the peer serves it:
//   MAP_DATA_HOST "/high/" and "/low/" with "?qt=vUnit&c=<keys>&v=<versions>
//   &fv=1000": the answer {i32 count, count x {i32 size, u32 0}, records}
//   for the asked keys in order: a unit record {u32 stamp, u32 1000,
//   u32 U, u32 C, data} (zlib when packed and smaller) whose stamp is the
//   unit's version, -1 for an empty unit, -2 when the asked version is the
//   unit's own, 0 for a key the service does not know. At most 30 keys;
//   "fv" must be 1000 and "c" and "v" must pair up, else 400.
// Units come from "mapdata/units.json" ({"units": {key: {"file", "version",
// "packed"} | {"empty": true}}}) and what tests put in. Tests may cut every
// answer to its first records (`setMaxRecords`).
//   "?qt=vVer[&c=<ids>&v=<versions>]&p=map": {"result": {"error": 0},
//   "content": the versions of "version.json", "extend": [{"cityid",
//   "ver", "size"}] for the asked cities whose package has another
//   version}; c and v must pair up, p must be "map", else 400.
//   "?qt=vFile&c=<cityidx|hotcity|mstyle|istyle|sstyle|rsc>&fv=<1, 102 for
//   mstyle and sstyle, 103 for istyle>[&v=..][&serv=..]": the file's bytes
//   ("files.json": {what: file}); 404 when the service has none.
//   "?qt=vCity&c=<id>&v=<version>&fv=1000": the city's package file
//   ("cities.json": {id: {"file", "version"}}); 404 for an unknown city.
// Files and packages honour "Range". Any thread.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tools/peer/peer.h"

namespace fqpeer {

class MapDataModule : public Module {
 public:
  struct Unit {
    std::string bytes;  // the unit's entity bytes
    uint32_t version = 0;
    bool packed = false;
    bool empty = false;
  };

  std::string name() const override { return "mapdata"; }
  std::vector<Host> hosts() const override { return {Host("MAP_DATA_HOST")}; }
  void attach(const ModuleContext& context) override;
  Reply answer(const Request& request) override;

  struct City {
    std::string bytes;  // the package file
    int version = 0;
  };

  void putUnit(const std::string& key, Unit unit);
  // The "content" object of version answers.
  void setVersion(nlohmann::json content);
  nlohmann::json version() const;
  void putFile(const std::string& what, std::string bytes);
  void putCity(int id, City city);
  void removeCity(int id);
  void removeUnit(const std::string& key);
  // Answers carry at most n records (-1: all).
  void setMaxRecords(int n);
  // The record the service sends for a unit.
  static std::string record(const Unit& unit);

 private:
  Reply unitAnswer(const Request& request);
  Reply versionAnswer(const Request& request);
  Reply fileAnswer(const Request& request);
  Reply cityAnswer(const Request& request);

  mutable std::mutex mu_;
  nlohmann::json version_ = nlohmann::json::object();
  std::map<std::string, std::string> files_;
  std::map<int, City> cities_;
  std::map<std::string, Unit> units_;
  int maxRecords_ = -1;
};

}  // namespace fqpeer
