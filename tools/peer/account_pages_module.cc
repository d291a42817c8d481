#include "tools/peer/account_pages_module.h"

#include <cctype>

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

std::string percentEncode(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += char(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string attributeEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '"') out += "&quot;";
    else out += xmlEscape(std::string(1, c));
  }
  return out;
}

}  // namespace

std::optional<AccountPagesModule::OAuthPage> AccountPagesModule::oauthPage(const std::string& type) {
  if (type == "1") return OAuthPage{"PEXO_BLACKLIST_RENREN_OAUTH_HOST", "/oauth/authorize"};
  if (type == "2") return OAuthPage{"PEXO_BLACKLIST_WEIBO_OAUTH_HOST", "/oauth2/authorize"};
  if (type == "4") return OAuthPage{"PEXO_BLACKLIST_QQWEIBO_OAUTH_HOST", "/cgi-bin/oauth2/authorize"};
  if (type == "15") return OAuthPage{"PEXO_BLACKLIST_QQ_OAUTH_HOST", "/oauth2.0/authorize"};
  return std::nullopt;
}

std::string AccountPagesModule::formPage(const std::string& id, const std::string& action,
                                         const std::vector<std::pair<std::string, std::string>>& hidden, bool login,
                                         const std::string& error) {
  std::string html = "<html><body>";
  if (!error.empty()) html += "<p class=\"error\">" + xmlEscape(error) + "</p>";
  html += "<form id=\"" + attributeEscape(id) + "\" method=\"post\" action=\"" + attributeEscape(action) + "\">";
  for (const auto& [name, value] : hidden)
    html += "<input type=\"hidden\" name=\"" + attributeEscape(name) + "\" value=\"" + attributeEscape(value) + "\">";
  if (login) html += "<input name=\"user\"><input type=\"password\" name=\"password\">";
  return html + "</form></body></html>";
}

Reply AccountPagesModule::authorize(const Request& request) {
  std::optional<OAuthPage> page;
  for (const char* type : {"1", "2", "4", "15"})
    if (auto p = oauthPage(type); p && p->hostKey == request.host) page = p;
  // The QQ login page shares the QQ sign-in.
  if (request.host == "PEXO_BLACKLIST_QQ_LOGIN_HOST") page = OAuthPage{request.host, "/cgi-bin/login"};
  if (!page || request.path() != page->path) return Reply::code(404);
  std::string account = context_.baseURL ? context_.baseURL("PEXO_ACCOUNT_HOST") : std::string();
  std::string redirect = request.paramOr("redirect_uri"), state = request.paramOr("state");
  if (request.paramOr("response_type") != "code" || request.paramOr("client_id").empty() || account.empty() ||
      redirect.compare(0, account.size() + 1, account + "/") != 0)
    return Reply::html("<html><body><p>invalid_request</p></body></html>", 400);
  std::string user = request.paramOr("user");
  if (user.empty() || request.paramOr("password") != oauthPassword(user)) {
    std::vector<std::pair<std::string, std::string>> hidden = {{"response_type", "code"},
                                                               {"client_id", request.paramOr("client_id")},
                                                               {"redirect_uri", redirect},
                                                               {"state", state}};
    return Reply::html(formPage("oauth-login", context_.baseURL(request.host) + page->path, hidden, true,
                                user.empty() ? std::string() : "密码错误"));
  }
  redirect += redirect.find('?') == std::string::npos ? "?" : "&";
  return Reply::redirect(302, redirect + "code=c-" + percentEncode(user) + "&state=" + percentEncode(state));
}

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
  if (request.host.rfind("PEXO_BLACKLIST_", 0) == 0) return authorize(request);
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
