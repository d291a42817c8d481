#include "tools/peer/account_pages_module.h"

#include <algorithm>
#include <cctype>

#include "tools/peer/account_module.h"

namespace fqpeer {

namespace {

const std::map<std::string, std::string> kStaticTypes = {{"bridge.js", "application/javascript; charset=utf-8"},
                                                         {"style.css", "text/css; charset=utf-8"}};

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
  html += "<form id=\"" + htmlEscape(id) + "\" method=\"post\" action=\"" + htmlEscape(action) + "\">";
  for (const auto& [name, value] : hidden)
    html += "<input type=\"hidden\" name=\"" + htmlEscape(name) + "\" value=\"" + htmlEscape(value) + "\">";
  if (login)
    html += "<input name=\"user\" placeholder=\"帐号\"><input type=\"password\" name=\"password\" "
            "placeholder=\"密码\"><button type=\"submit\">登录</button>";
  html += "</form>";
  // A form without fields to fill goes on by itself.
  if (!login) html += "<script>document.getElementById(" + scriptString(id) + ").submit();</script>";
  return html + "</body></html>";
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
  // The code is bound to this authorisation: the account module takes it
  // for this state only.
  auto accounts = accounts_.lock();
  std::string code = accounts ? accounts->issueOAuthCode(state, user) : std::string();
  if (code.empty()) code = "c-" + user;  // a state not handed out: the callback refuses it
  redirect += redirect.find('?') == std::string::npos ? "?" : "&";
  redirect += "code=" + percentEncode(code) + "&state=" + percentEncode(state);
  // Back to a plain-http account host the page goes itself: a client refuses
  // an https → http redirect.
  if (redirect.rfind("http://", 0) == 0)
    return Reply::html("<html><body><script>location.replace(" + scriptString(redirect) +
                       ");</script></body></html>");
  return Reply::redirect(302, redirect);
}

std::string AccountPagesModule::clientResult(const std::string& uid, const std::string& displayname, int errorCode,
                                             const std::string& ksuss) {
  return clientResultFor(uid, displayname, "u" + uid, errorCode, "2", ksuss);
}

std::string AccountPagesModule::clientResultFor(const std::string& uid, const std::string& displayname,
                                                const std::string& uname, int errorCode, const std::string& osType,
                                                const std::string& ksuss) {
  std::string xml = "<client><error_code>" + std::to_string(errorCode) + "</error_code>";
  if (errorCode == 0) {
    xml += "<data><ksuid>" + xmlEscape(uid) + "</ksuid><ksuss>" + xmlEscape(ksuss.empty() ? "ks-" + uid : ksuss) +
           "</ksuss><display_name>" +
           xmlEscape(displayname) + "</display_name><wendrel_uname>" + xmlEscape(uname) +
           "</wendrel_uname><ptoken>pt-" + xmlEscape(uid) + "</ptoken>";
    if (!osType.empty()) xml += "<os_type>" + osType + "</os_type>";
    xml += "</data>";
  }
  return xml + "</client>";
}

std::string AccountPagesModule::loginResultXML(const std::string& uid, const std::string& displayname,
                                               const std::string& uname, const std::string& ksuss) {
  return "<client><data><res><uid>" + xmlEscape(uid) + "</uid><ksuss>" + xmlEscape(ksuss.empty() ? "ks-" + uid : ksuss) +
         "</ksuss><displayname>" +
         xmlEscape(displayname) + "</displayname><uname>" + xmlEscape(uname) + "</uname><ptoken>pt-" +
         xmlEscape(uid) + "</ptoken><stoken>st-" + xmlEscape(uid) + "</stoken></res></data></client>";
}

std::string AccountPagesModule::issueTicket(const std::string& uid) {
  const std::string ticket = context_.secrets->hex(16);
  std::lock_guard lock(mu_);
  tickets_[ticket] = uid;
  return ticket;
}

Reply AccountPagesModule::webAPI(const Request& request) {
  auto accounts = accounts_.lock();
  if (request.method() != "POST" || !accounts) return Reply::json(R"({"errno":404,"errmsg":"not found"})", 404);
  const std::string& path = request.path();
  auto answer = [](const nlohmann::json& j) {
    return Reply::json(j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  };
  auto refusal = [&](int code, const std::string& msg) { return answer({{"errno", code}, {"errmsg", msg}}); };
  auto signedIn = [&](const AccountModule::Account& a) {
    return answer({{"errno", 0}, {"ticket", issueTicket(a.uid)}});
  };
  auto isText = [](const std::string& t) {
    try {
      (void)nlohmann::json(t).dump();
    } catch (const nlohmann::json::exception&) {
      return false;
    }
    return std::none_of(t.begin(), t.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; });
  };
  const std::string user = request.paramOr("username"), password = request.paramOr("password"),
                    phone = request.paramOr("phone"), code = request.paramOr("code");
  auto isPhone = [](const std::string& p) {
    return p.size() == 11 && p[0] == '1' &&
           std::all_of(p.begin(), p.end(), [](unsigned char c) { return std::isdigit(c); });
  };
  if (path == "/wendrel/api/login") {
    if (user.empty() || password.empty()) return refusal(1, "请输入用户名和密码");
    auto a = accounts->checkPassword(user, password);
    if (!a) return refusal(4, "帐号或密码错误");
    return signedIn(*a);
  }
  if (path == "/wendrel/api/sendcode") {
    if (!isPhone(phone)) return refusal(3, "请输入正确的手机号");
    accounts->sendDynamicPassword(phone);
    return refusal(0, "");
  }
  if (path == "/wendrel/api/smslogin") {
    auto a = accounts->checkDynamicPassword(phone, code);
    if (!a) return refusal(6, "验证码错误");
    return signedIn(*a);
  }
  if (path == "/wendrel/api/reg") {
    if (user.empty() || user.size() > 64) return refusal(1, "请输入用户名");
    if (!isText(user)) return refusal(1, "用户名不合法");
    if (password.size() < 6) return refusal(5, "密码至少6位");
    auto a = accounts->registerAccount(user, password);
    if (!a) return refusal(160103, "用户名已被注册");
    return answer({{"errno", 0},
                   {"result", loginResultXML(a->uid, a->displayname, a->username, accounts->issueSession(a->uid))}});
  }
  if (path == "/wendrel/api/resetpass") {
    if (password.size() < 6) return refusal(5, "密码至少6位");
    if (!accounts->resetPassword(phone, code, password)) return refusal(6, "验证码错误");
    return refusal(0, "");
  }
  return Reply::json(R"({"errno":404,"errmsg":"not found"})", 404);
}

Reply AccountPagesModule::ticketResult(const std::string& ticket) {
  std::string uid;
  {
    std::lock_guard lock(mu_);
    auto it = tickets_.find(ticket);
    if (it != tickets_.end()) {
      uid = it->second;
      tickets_.erase(it);  // a ticket signs in once
    }
  }
  auto accounts = accounts_.lock();
  std::optional<AccountModule::Account> a;
  if (accounts && !uid.empty()) a = accounts->accountByUid(uid);
  // The result is for the native side; the person sees an empty page.
  const std::string head = "<html><head><meta charset=\"utf-8\"><style>client{display:none}</style></head><body>\n  ";
  if (!a) return Reply::html(head + clientResultFor("", "", "", 15, "") + "</body></html>");
  return Reply::html(head + clientResultFor(a->uid, a->displayname, a->username, 0, "", accounts->issueSession(a->uid)) +
                     "</body></html>");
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
  tickets_.clear();
}

void AccountPagesModule::scriptClientResults(bool on) {
  std::lock_guard lock(mu_);
  scriptedClientResults_ = on;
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
      if (auto ticket = request.param("ticket")) return ticketResult(*ticket);
      bool scripted;
      {
        std::lock_guard lock(mu_);
        scripted = scriptedClientResults_;
      }
      if (!scripted) return ticketResult({});
      std::string code = request.paramOr("code", "0");
      return Reply::html("\n  " + clientResult(request.paramOr("uid"), request.paramOr("name"), std::atoi(code.c_str())));
    }
    if (path.rfind("/wendrel/api/", 0) == 0) return webAPI(request);
    if (path.rfind("/wendrel/static/", 0) == 0) {
      auto type = kStaticTypes.find(path.substr(16));
      auto file = type == kStaticTypes.end() ? std::nullopt : context_.fixtures->bytes(name(), type->first);
      return file ? Reply::bytes(*file, type->second) : Reply::code(404);
    }
    auto page = context_.fixtures->bytes(name(), path == "/wendrel/getpass" ? "getpass.html" : "login.html");
    return page ? Reply::html(*page) : Reply::code(404);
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
