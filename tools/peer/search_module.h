// The map search service as the peer serves it, on every search host:
//   MAP_SEARCH_HOST "/?qt=con|bd2|bd|bda|bus|car|walk2|gc|bsl&..."
//   MAP_OPENAPI_HOST "/api?...&qt=rgc" and "/sdkws/place/v2/detail?uid="
//   MAP_SUGGESTION_HOST "/su?wd=..."
//   MAP_SHARE_HOST "/ps?qt=cs&geo=x|y&t=..&cnt=.." and MAP_SHORTURL_HOST "/"
//   (form POST "url"): {"state": "success", "url": short link}
//   MAP_MOBILE_MAP_HOST "/s?tn=Detail&pid=" (the shared page)
//   MAP_CLOUD_SEARCH_HOST "/geosearch/v2/local|nearby|bound|detail/<id>":
//   the "ak" must be the MAP_CLOUD_AK setting, else status 102.
// Answers are UTF-8 fixtures in search/<kind>/<keyword>.json, else
// search/<kind>/default.json, where kind is the query type ("con", "rgc",
// "su", "detail", "cloud-local", ...) and keyword the "wd" (or "uid", or
// the cloud "q") value, for routes ("bus", "car", "walk2") the keyword of
// the end node "en"; tests may put answers of their own. Place searches
// ("con", "bd", "bd2", "bda") of more places than one page holds answer
// the page that "pn" and "rn" ask for. Without a keyword's own fixture,
// searches about the demo town answer its places and roads
// (town_search.h) before the kind's default.
// Any thread.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tools/peer/peer.h"
#include "tools/peer/town.h"

namespace fqpeer {

class SearchModule : public Module {
 public:
  std::string name() const override { return "search"; }
  std::vector<Host> hosts() const override;
  void attach(const ModuleContext& context) override;
  Reply answer(const Request& request) override;

  // An answer of a kind for a keyword ("" for every keyword).
  void put(const std::string& kind, const std::string& keyword, std::string body);
  void clear();
  // The town the searches answer about (read from "town/town.json" when
  // attached); nullptr: only fixtures and put answers.
  void setTown(std::shared_ptr<const Town> town);
  std::shared_ptr<const Town> town() const;

  // The kind and keyword a request asks for ("" when not a search request).
  static std::pair<std::string, std::string> kindOf(const Request& request);
  // The request target with the value of "ctm" replaced by "*".
  static std::string masked(const std::string& target);
  // Masked targets of every request of a host key, in order.
  static std::vector<std::string> targets(const Peer& peer, const std::string& key);

  // Scripted faults of the service's gateway and transport.
  static Fault gatewayPage();             // 502 with an HTML page
  static Fault oversized(size_t bytes);   // a JSON answer of that many bytes
  static Fault nonJson();                 // 200 with a text that is not JSON
  static Fault nonUtf8();                 // 200 with JSON that is not UTF-8
  static Fault body(std::string text);    // 200 with that body

 private:
  Reply search(const Request& request);
  Reply cloud(const Request& request);
  Reply share(const Request& request);

  mutable std::mutex mu_;
  std::map<std::pair<std::string, std::string>, std::string> answers_;
  int shortLinks_ = 0;
  std::shared_ptr<const Town> town_;
};

}  // namespace fqpeer
