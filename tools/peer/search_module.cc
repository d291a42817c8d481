/*
 * Answers map searches, suggestions, routes, cloud searches and share links from canned bodies,
 * fixtures and a town model. Requests are routed by host key; cloud requests pass a key check and
 * then join the common search path. There a request is reduced to a kind and a keyword, which
 * select the answer from the most specific source to the most general. One mutex guards the canned
 * answers, the town and the link counter, and it must not be held when town() is called. The
 * functions at the end build faults and comparable request targets for tests.
 */
#include "tools/peer/search_module.h"

#include <nlohmann/json.hpp>

#include "platform/foundation/settings.h"
#include "tools/peer/town_search.h"

namespace fqpeer {

namespace {

Reply jsonAnswer(std::string body) { return Reply::json(std::move(body)); }

// A place search's page as the service cuts it from a list longer than one
// page: page "pn" of "rn" places in "content", the whole count in "total". A
// list of one page, and other answers, as they are.
std::string Paged(const std::string& kind, const Request& r, std::string body) {
  if (kind != "con" && kind != "bd" && kind != "bd2" && kind != "bda") return body;
  const long page = std::strtol(r.paramOr("pn", "0").c_str(), nullptr, 10);
  const long size = std::strtol(r.paramOr("rn", "0").c_str(), nullptr, 10);
  // Missing or non-numeric numbers are read as 0, so a request without "rn" gets the whole list.
  if (page < 0 || size <= 0) return body;
  auto j = parseJSON(body);
  if (!j.is_object() || !j.contains("content") || !j["content"].is_array()) return body;
  nlohmann::json& content = j["content"];
  const size_t all = content.size();
  if (all <= size_t(size)) return body;  // a list of one page answers every page
  if (j.contains("result") && j["result"].is_object() && !j["result"].contains("total")) j["result"]["total"] = all;
  nlohmann::json cut = nlohmann::json::array();
  // With 25 places and "rn" 10, page 2 holds entries 20 to 24, and page 3 is an empty list that
  // still comes with the whole count.
  for (size_t i = size_t(page) * size_t(size); i < all && i < size_t(page + 1) * size_t(size); ++i)
    cut.push_back(content[i]);
  content = cut;
  return j.dump();
}

// A route request's end node keyword ("en": {"type":..,"keyword":..}).
std::string EndKeyword(const Request& r) {
  auto node = parseJSON(r.paramOr("en"));
  // Without a usable keyword the result is empty, and search() then skips the keyword fixture.
  if (!node.is_object() || !node.contains("keyword") || !node["keyword"].is_string()) return "";
  return node["keyword"].get<std::string>();
}

}  // namespace

// The base call comes first because it sets context_, which the loading reads. When no town loads,
// the pointer is null and search() passes over that step.
void SearchModule::attach(const ModuleContext& context) {
  Module::attach(context);
  auto town = Town::load(*context_.fixtures);
  setTown(town ? std::make_shared<const Town>(std::move(*town)) : nullptr);
}

void SearchModule::setTown(std::shared_ptr<const Town> town) {
  std::lock_guard<std::mutex> g(mu_);
  town_ = std::move(town);
}

// Hands out a shared pointer, so a request goes on with the town it got while setTown() puts
// another in place.
std::shared_ptr<const Town> SearchModule::town() const {
  std::lock_guard<std::mutex> g(mu_);
  return town_;
}

std::vector<Host> SearchModule::hosts() const {
  return {Host("MAP_SEARCH_HOST"),   Host("MAP_OPENAPI_HOST"),   Host("MAP_SUGGESTION_HOST"),
          Host("MAP_SHARE_HOST"),    Host("MAP_SHORTURL_HOST"),  Host("MAP_MOBILE_MAP_HOST"),
          Host("MAP_CLOUD_SEARCH_HOST")};
}

// Putting the same kind and keyword again replaces the body. An empty keyword makes it the answer
// for keywords of that kind that have no entry of their own.
void SearchModule::put(const std::string& kind, const std::string& keyword, std::string body) {
  std::lock_guard<std::mutex> g(mu_);
  answers_[{kind, keyword}] = std::move(body);
}

void SearchModule::clear() {
  std::lock_guard<std::mutex> g(mu_);
  answers_.clear();
}

// An empty kind, from an unknown path or a missing "qt", makes search() answer 404.
std::pair<std::string, std::string> SearchModule::kindOf(const Request& r) {
  const std::string& path = r.path();
  if (r.host == "MAP_SUGGESTION_HOST" && path == "/su") return {"su", r.paramOr("wd")};
  if (r.host == "MAP_OPENAPI_HOST" && path == "/api") return {r.paramOr("qt"), ""};
  if (r.host == "MAP_OPENAPI_HOST" && path == "/sdkws/place/v2/detail") return {"detail", r.paramOr("uid")};
  if (r.host == "MAP_SEARCH_HOST" && path == "/") {
    const std::string qt = r.paramOr("qt");
    // Route queries are told apart by their destination alone; the start node plays no part in the
    // choice.
    if (qt == "bus" || qt == "car" || qt == "walk2") return {qt, EndKeyword(r)};
    return {qt, r.paramOr("wd", r.paramOr("uid"))};
  }
  if (r.host == "MAP_CLOUD_SEARCH_HOST" && path.rfind("/geosearch/v2/", 0) == 0) {
    // 14 is the length of "/geosearch/v2/", so "/geosearch/v2/detail/42" gives the kind
    // "cloud-detail" with keyword "42", and "/geosearch/v2/local" gives "cloud-local" with the
    // text of "q".
    std::string rest = path.substr(14);
    if (rest.rfind("detail/", 0) == 0) return {"cloud-detail", rest.substr(7)};
    return {"cloud-" + rest, r.paramOr("q")};
  }
  return {"", ""};
}

Reply SearchModule::search(const Request& r) {
  auto [kind, keyword] = kindOf(r);
  if (kind.empty()) return Reply::text("not found", 404);
  {
    // The block ends the lock before town() below, which takes the same non-recursive mutex.
    std::lock_guard<std::mutex> g(mu_);
    for (const std::string& k : {keyword, std::string()}) {
      auto it = answers_.find({kind, k});
      if (it != answers_.end()) return jsonAnswer(Paged(kind, r, it->second));
    }
  }
  // A keyword's own fixture, then the town's answer, then the kind's default.
  if (!keyword.empty())
    if (auto bytes = context_.fixtures->bytes(name(), kind + "/" + keyword + ".json"))
      return jsonAnswer(Paged(kind, r, *bytes));
  // The town gets the request itself, and its answer goes out without the page cut used for the
  // other sources.
  if (auto town = this->town())
    if (auto answer = TownSearchAnswer(*town, kind, r)) return jsonAnswer(std::move(*answer));
  if (auto bytes = context_.fixtures->bytes(name(), kind + "/default.json")) return jsonAnswer(Paged(kind, r, *bytes));
  // The service's own answer for a query it has nothing for.
  return jsonAnswer(R"({"result":{"error":11,"type":0},"content":[]})");
}

Reply SearchModule::cloud(const Request& r) {
  std::string expected = platform::foundation::Settings::stringForKey("MAP_CLOUD_AK");
  auto ak = r.param("ak");
  // An unset key setting refuses every request, even one with an empty "ak".
  if (!ak || expected.empty() || *ak != expected)
    return jsonAnswer(R"({"status":102,"message":"APP不存在，AK有误请检查再重试"})");
  return search(r);
}

Reply SearchModule::share(const Request& r) {
  std::lock_guard<std::mutex> g(mu_);
  if (r.host == "MAP_SHARE_HOST") {
    // "geo" only has to be present here, while the other host needs a POST with a non-empty "url".
    if (r.path() != "/ps" || r.paramOr("qt") != "cs" || !r.param("geo")) return jsonAnswer(R"({"state":"failed"})");
  } else if (r.method() != "POST" || r.paramOr("url").empty()) {
    return jsonAnswer(R"({"state":"failed"})");
  }
  // Counted only once the request has passed, so failures leave no gaps: the first link ends in
  // "/s1", the next in "/s2". The lock held since the start keeps the numbers unique.
  ++shortLinks_;
  std::string link = context_.baseURL ? context_.baseURL("MAP_SHORTURL_HOST") : std::string();
  return jsonAnswer(R"({"state":"success","url":")" + link + "/s" + std::to_string(shortLinks_) + "\"}");
}

Reply SearchModule::answer(const Request& r) {
  if (r.host == "MAP_CLOUD_SEARCH_HOST") return cloud(r);
  if (r.host == "MAP_SHARE_HOST" || r.host == "MAP_SHORTURL_HOST") return share(r);
  if (r.host == "MAP_MOBILE_MAP_HOST") return Reply::html("<html><body>" + htmlEscape(r.paramOr("pid")) + "</body></html>");
  return search(r);
}

// Replaces the value of each "ctm" parameter so that targets can be compared between runs:
// "/?qt=s&ctm=1700&rn=10" becomes "/?qt=s&ctm=*&rn=10".
std::string SearchModule::masked(const std::string& target) {
  std::string s = target;
  for (size_t at = 0; (at = s.find("ctm=", at)) != std::string::npos;) {
    at += 4;
    // After the step of 4, the character before the name is at - 5. It must be "?" or "&", so a
    // longer name such as "xctm=" is left as it is.
    if (at < 5 || (s[at - 5] != '&' && s[at - 5] != '?')) continue;
    size_t end = s.find('&', at);
    s.replace(at, (end == std::string::npos ? s.size() : end) - at, "*");
  }
  return s;
}

std::vector<std::string> SearchModule::targets(const Peer& peer, const std::string& key) {
  std::vector<std::string> out;
  for (auto& r : peer.requests(key)) out.push_back(masked(r.target));
  return out;
}

Fault SearchModule::gatewayPage() {
  return Fault::replace(Reply::html("<html><head><title>502 Bad Gateway</title></head><body>Bad Gateway</body></html>", 502));
}

Fault SearchModule::oversized(size_t bytes) {
  std::string body = R"({"result":{"type":11},"pad":")";
  // The 2 stands for the closing quote and brace. The opening text has 29 bytes, so 100 asks for
  // 69 fill bytes and gives exactly 100; a size of 31 or less gives the 31-byte minimum.
  if (bytes > body.size() + 2) body.append(bytes - body.size() - 2, 'x');
  body += "\"}";
  return Fault::replace(jsonAnswer(body));
}

Fault SearchModule::nonJson() { return Fault::replace(Reply::text("service busy, try again later")); }

Fault SearchModule::nonUtf8() {
  // The bytes ff and fe cannot occur in UTF-8, and c3 lacks its continuation byte; the JSON around
  // them is well formed, so only the encoding is wrong.
  return Fault::replace(jsonAnswer(std::string("{\"result\":{\"type\":11},\"q\":\"\xff\xfe\xc3\"}")));
}

// The text is sent unchecked, so it may also be broken JSON.
Fault SearchModule::body(std::string text) { return Fault::replace(jsonAnswer(std::move(text))); }

}  // namespace fqpeer
