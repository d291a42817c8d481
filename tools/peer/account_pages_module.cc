#include "tools/peer/account_pages_module.h"

namespace fqpeer {

namespace {

constexpr const char* kLoginPage =
    "<html><head><link href=\"\" type=text/css rel=stylesheet id=product-skin></head>"
    "<body><div id=\"login\">登录</div></body></html>";

std::string xmlEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '&') out += "&amp;";
    else out += c;
  }
  return out;
}

}  // namespace

std::string AccountPagesModule::clientResult(const std::string& uid, const std::string& displayname, int errorCode) {
  std::string xml = "<client><error_code>" + std::to_string(errorCode) + "</error_code>";
  if (errorCode == 0)
    xml += "<data><ksuid>" + xmlEscape(uid) + "</ksuid><ksuss>ks-" + xmlEscape(uid) + "</ksuss><display_name>" +
           xmlEscape(displayname) + "</display_name><wendrel_uname>u" + xmlEscape(uid) +
           "</wendrel_uname><ptoken>pt-" + xmlEscape(uid) + "</ptoken><os_type>2</os_type></data>";
  return xml + "</client>";
}

void AccountPagesModule::setConfig(std::string text) {
  std::lock_guard lock(mu_);
  config_ = std::move(text);
}

void AccountPagesModule::setPage(const std::string& name, int64_t version, std::string text,
                                 std::optional<std::string> hash) {
  std::lock_guard lock(mu_);
  pages_[name] = Page{version, std::move(text), std::move(hash)};
}

void AccountPagesModule::removePage(const std::string& name) {
  std::lock_guard lock(mu_);
  pages_.erase(name);
}

void AccountPagesModule::reset() {
  std::lock_guard lock(mu_);
  config_.reset();
  pages_.clear();
  fetches_.clear();
  downloads_.clear();
}

std::vector<AccountPagesModule::ConfigFetch> AccountPagesModule::configFetches() const {
  std::lock_guard lock(mu_);
  return fetches_;
}

std::vector<std::string> AccountPagesModule::pageDownloads() const {
  std::lock_guard lock(mu_);
  return downloads_;
}

Reply AccountPagesModule::answer(const Request& request) {
  const std::string& path = request.path();
  if (request.host == "PEXO_MOBILE_HOST") {
    if (path == "/wendrel/client") {
      std::string code = request.paramOr("code", "0");
      return Reply::html("\n  " + clientResult(request.paramOr("uid"), request.paramOr("name"), std::atoi(code.c_str())));
    }
    return Reply::html(kLoginPage);
  }
  // PEXO_CONFIG_HOST
  if (path == "/static/apppexo/conf/config.txt" || path == "/export/pexo/pexo-config.txt") {
    std::lock_guard lock(mu_);
    fetches_.push_back({request.http.queryParam("cdnversion"), request.http.queryParam("di")});
    if (config_) return Reply::json(*config_);
    auto file = context_.fixtures->bytes(name(), "config.json");
    return file ? Reply::json(*file) : Reply::code(404);
  }
  auto named = [&](const char* prefix) -> std::optional<std::string> {
    std::string p(prefix);
    if (path.compare(0, p.size(), p) != 0) return std::nullopt;
    return path.substr(p.size());
  };
  std::lock_guard lock(mu_);
  if (auto n = named("/desc/")) {
    auto it = pages_.find(*n);
    if (it == pages_.end()) return Reply::json(R"({"errno":404})", 404);
    nlohmann::json d = {{"version", it->second.version},
                        {"download_url", context_.baseURL("PEXO_CONFIG_HOST") + "/page/" + *n},
                        {"hash", it->second.hash.value_or(md5Hex(it->second.text))}};
    return Reply::json(d.dump());
  }
  if (auto n = named("/page/")) {
    downloads_.push_back(*n);
    auto it = pages_.find(*n);
    if (it == pages_.end()) return Reply::code(404);
    return Reply::html(it->second.text);
  }
  return Reply::code(404);
}

}  // namespace fqpeer
