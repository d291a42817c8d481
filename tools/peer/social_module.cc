/*
 * Plays the social sharing service and, on KS_GEOCODER_HOST, an address lookup. answer first
 * spends a scripted reply queued for the path, then passes the request to geocoder or api. Web
 * sign-in runs through authorizePage, signIn and codeBack in that order, tied together by a random
 * state, and ends in a token record; api later finds that token by its session key and checks
 * signed calls with its secret. Recorded calls, tokens and open authorisations are each bounded,
 * the oldest going first. mu_ guards this shared state, and functions ending in Locked expect the
 * caller to hold it.
 */
#include "tools/peer/social_module.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "platform/foundation/settings.h"
#include "tools/peer/town_search.h"

namespace fqpeer {

using platform::foundation::Settings;

namespace {

Reply error(int code, const std::string& message) {
  return Reply::json(nlohmann::json{{"error_code", code}, {"error_msg", message}}.dump());
}

// Decodes strictly in groups of four: the length must be a multiple of 4, and '=' may stand only
// in the last two places of the last group. Each character adds 6 bits to v and a pad adds six
// zero bits, so a group yields 3 - pad bytes: "TWE=" has pad 1 and gives "Ma". Line breaks, '-'
// and '_' give nullopt; an empty text decodes to an empty one.
std::optional<std::string> base64Decode(const std::string& in) {
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  if (in.size() % 4) return std::nullopt;
  std::string out;
  for (size_t i = 0; i < in.size(); i += 4) {
    uint32_t v = 0;
    int pad = 0;
    for (size_t j = 0; j < 4; ++j) {
      char c = in[i + j];
      if (c == '=' && i + 4 == in.size() && j >= 2) {
        ++pad;
        v <<= 6;
        continue;
      }
      // After a pad only another pad may follow, so "TQ=A" is refused.
      if (pad) return std::nullopt;
      size_t at = alphabet.find(c);
      if (at == std::string::npos) return std::nullopt;
      v = (v << 6) | static_cast<uint32_t>(at);
    }
    out.push_back(static_cast<char>(v >> 16));
    if (pad < 2) out.push_back(static_cast<char>((v >> 8) & 0xff));
    if (pad < 1) out.push_back(static_cast<char>(v & 0xff));
  }
  return out;
}

std::string lower(std::string s) {
  // tolower is undefined for negative values, which a plain char holds for the bytes of UTF-8 text
  // on many platforms; hence the cast.
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The MD5 of all parameters but "sign", written as key=value with nothing between them and
// followed by the secret. Keys are ordered without regard to case: {C: 3, b: 2} with secret "s"
// hashes "b=2C=3s", although the map itself holds "C" first. The sort is stable, so keys differing
// only in case keep the map's byte order.
std::string signature(const std::map<std::string, std::string>& params, const std::string& secret) {
  std::vector<std::pair<std::string, std::string>> sorted(params.begin(), params.end());
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto& a, const auto& b) { return lower(a.first) < lower(b.first); });
  std::string base;
  for (const auto& [k, v] : sorted)
    if (k != "sign") base += k + "=" + v;
  return md5Hex(base + secret);
}

// Keeps empty parts, so "a,,b" gives three and "a," gives two, the last one empty. An empty text
// gives no parts at all rather than one empty part.
std::vector<std::string> split(const std::string& text, char sep) {
  std::vector<std::string> out;
  if (text.empty()) return out;
  size_t start = 0;
  for (size_t at; (at = text.find(sep, start)) != std::string::npos; start = at + 1)
    out.push_back(text.substr(start, at - start));
  out.push_back(text.substr(start));
  return out;
}

// Goes by the leading bytes alone, for PNG, JPEG and GIF; "GIF8" covers both GIF87a and GIF89a.
// The file name and the declared content type play no part.
bool isPicture(const std::string& b) {
  return b.rfind("\x89PNG\r\n\x1a\n", 0) == 0 || b.rfind("\xff\xd8\xff", 0) == 0 || b.rfind("GIF8", 0) == 0;
}

// Looked up with the extension exactly as written, so ".PNG" is not found.
const std::map<std::string, std::string> kMediaTypes = {
    {".png", "image/png"}, {".jpg", "image/jpeg"}, {".gif", "image/gif"}};

bool isAuthPlatform(const std::string& p) {
  static const std::vector<std::string> kList = {"sinaweibo", "qqweibo", "qqdenglu", "renren", "kaixin"};
  return std::find(kList.begin(), kList.end(), p) != kList.end();
}

}  // namespace

// Replaces each mark of `fields` found in the page by its escaped value. Marks are full texts with
// their braces, and only places where "{{" stands are compared, so a mark must begin with it. Text
// in braces that matches no mark stays as it is.
std::string fillTemplate(const std::string& page, const std::map<std::string, std::string>& fields) {
  std::string out;
  size_t at = 0;
  while (at < page.size()) {
    const size_t open = page.find("{{", at);
    if (open == std::string::npos) {
      out.append(page, at, std::string::npos);
      break;
    }
    out.append(page, at, open - at);
    at = open + 1;
    // Puts out one brace and moves on by one character, which the loop takes back if a mark
    // matches. Moving by one rather than two matters for "{{{user}}": nothing matches at the first
    // brace, the mark matches at the second, and user "bob" gives "{bob".
    out += '{';
    for (const auto& [mark, value] : fields) {
      if (mark.empty() || page.compare(open, mark.size(), mark) != 0) continue;
      out.pop_back();
      out += htmlEscape(value);
      at = open + mark.size();  // the inserted text is never read again
      break;
    }
  }
  return out;
}

// Counts the text and file bytes a call holds, without container overhead. recordLocked adds and
// later subtracts this figure, so a call must not change while it is in calls_.
static size_t callSize(const SocialModule::Call& c) {
  size_t n = c.path.size();
  for (const auto& [k, v] : c.params) n += k.size() + v.size();
  for (const auto& f : c.files) n += f.name.size() + f.filename.size() + f.contentType.size() + f.data.size();
  return n;
}

void SocialModule::attach(const ModuleContext& context) { Module::attach(context); }

std::string SocialModule::randomHex() { return context_.secrets->hex(16); }

void SocialModule::recordLocked(Call call) {
  callBytes_ += callSize(call);
  calls_.push_back(std::move(call));
  // Both limits hold on return. A call larger than kCallBytes by itself pushes out every older one
  // and then itself, leaving the list empty.
  while (!calls_.empty() && (calls_.size() > kCallLimit || callBytes_ > kCallBytes)) {
    callBytes_ -= callSize(calls_.front());
    calls_.pop_front();
  }
}

void SocialModule::keepTokenLocked(const std::string& key, Token token) {
  // Only a new key is appended, so tokenOrder_ names each key once. A second entry for a replaced
  // token would make the eviction below drop it too early.
  if (tokens_.insert_or_assign(key, std::move(token)).second) tokenOrder_.push_back(key);
  while (tokenOrder_.size() > kTokenLimit) {
    tokens_.erase(tokenOrder_.front());
    tokenOrder_.pop_front();
  }
}

std::vector<SocialModule::Call> SocialModule::calls() const {
  std::lock_guard lock(mu_);
  return {calls_.begin(), calls_.end()};
}

size_t SocialModule::recordedBytes() const {
  std::lock_guard lock(mu_);
  return callBytes_;
}

size_t SocialModule::tokenCount() const {
  std::lock_guard lock(mu_);
  return tokens_.size();
}

size_t SocialModule::authorizationCount() const {
  std::lock_guard lock(mu_);
  return authorizations_.size();
}

nlohmann::json SocialModule::issueToken(const std::string& mediaType, long expiresIn) {
  std::lock_guard lock(mu_);
  return issueTokenLocked(mediaType, expiresIn);
}

// Makes and stores a token with random keys and counted names: for n = 3 the social_uid is "1003"
// and the media_uid "mu3". The session key is what later calls send; the secret only goes into
// their signatures.
nlohmann::json SocialModule::issueTokenLocked(const std::string& mediaType, long expiresIn) {
  int n = ++issued_;
  std::string key = "sk-" + randomHex();
  std::string secret = randomHex();
  nlohmann::json record = {{"access_token", "at-" + randomHex()},
                           {"expires_in", expiresIn},
                           {"session_key", key},
                           {"session_secret", secret},
                           {"social_uid", std::to_string(1000 + n)},
                           {"name", "用户" + std::to_string(n)},
                           {"media_uid", "mu" + std::to_string(n)},
                           {"media_type", mediaType}};
  keepTokenLocked(key, {secret, mediaType, record});
  return record;
}

// Registers the platforms a ksuss stands for; the token call then issues one token for each.
// Adding the same ksuss again replaces its list.
void SocialModule::addKsuss(const std::string& ksuss, std::vector<std::string> mediaTypes) {
  std::lock_guard lock(mu_);
  ksuss_[ksuss] = std::move(mediaTypes);
}

// Replies for one path queue up and are given out once each, in the order added.
void SocialModule::script(const std::string& path, Reply reply) {
  std::lock_guard lock(mu_);
  scripts_[path].push_back(std::move(reply));
}

// Marks the town as set even when it is null, so that geocoder does not load one from the fixtures
// and answers with the fixed address instead.
void SocialModule::setTown(std::shared_ptr<const Town> town) {
  std::lock_guard lock(mu_);
  town_ = std::move(town);
  townSet_ = true;
}

Reply SocialModule::answer(const Request& request) {
  {
    // A scripted reply comes before every check and is not recorded as a call. The lock ends with
    // this block because the handlers below take mu_ themselves.
    std::lock_guard lock(mu_);
    auto it = scripts_.find(request.path());
    if (it != scripts_.end() && !it->second.empty()) {
      Reply r = std::move(it->second.front());
      it->second.pop_front();
      return r;
    }
  }
  return request.host == "KS_GEOCODER_HOST" ? geocoder(request) : api(request);
}

Reply SocialModule::geocoder(const Request& r) {
  if (r.path() != "/geocoder/v2/") return Reply::json(R"({"status":3,"message":"服务不存在"})", 404);
  if (r.paramOr("ak") != Settings::stringForKey("KS_GEOCODER_AK"))
    return Reply::json(R"({"status":200,"message":"APP不存在，AK有误请检查再重试"})");
  auto parts = split(r.paramOr("location"), ',');
  if (parts.size() != 2 || r.paramOr("output") != "json")
    return Reply::json(R"({"status":2,"message":"请求参数非法"})");
  {
    // Recorded once the key, the output format and the number of parts are right, but before the
    // coordinates are read, so a call with unreadable numbers is still listed.
    std::lock_guard lock(mu_);
    auto params = r.params();
    recordLocked({r.path(), {params.begin(), params.end()}, {}, false});
  }
  char* end = nullptr;
  const double lat = std::strtod(parts[0].c_str(), &end);
  // Has to be worked out before the second strtod, which overwrites `end`. The test for an empty
  // part is needed because strtod reads nothing there and leaves `end` at the terminator, as if
  // all had been read.
  const bool latOk = !parts[0].empty() && !*end;
  const double lng = std::strtod(parts[1].c_str(), &end);
  // strtod also accepts "nan", which would pass both range comparisons, hence isfinite. The limits
  // themselves are allowed: "90,180" passes and "90.5,10" does not.
  if (!latOk || parts[1].empty() || *end || !std::isfinite(lat) || !std::isfinite(lng) || std::fabs(lat) > 90 ||
      std::fabs(lng) > 180)
    return Reply::json(R"({"status":2,"message":"请求参数非法"})");
  std::shared_ptr<const Town> town;
  {
    std::lock_guard lock(mu_);
    // The fixture town is loaded on the first lookup that needs it. townSet_ is set even if
    // loading fails, so it is tried only once.
    if (!townSet_) {
      if (std::optional<Town> loaded = Town::load(*context_.fixtures))
        town_ = std::make_shared<const Town>(std::move(*loaded));
      townSet_ = true;
    }
    // The copied pointer keeps this town alive for the lookup, which runs without the lock even if
    // setTown replaces the town meanwhile.
    town = town_;
  }
  // The request gives latitude first, while TownPoint takes longitude first. Without a town, or
  // with no place found there, the address comes from geocoder.json and the component fields stay
  // empty.
  std::optional<TownPlaceName> inTown = town ? TownAddressAt(*town, TownPoint{lng, lat}) : std::nullopt;
  std::string address;
  if (inTown) {
    address = inTown->formatted;
  } else {
    auto fixture = context_.fixtures->json(name(), "geocoder.json");
    address = fixture.is_object() ? fixture.value("formatted_address", "") : "";
  }
  nlohmann::json answer = {
      {"status", 0},
      {"result",
       {{"location", {{"lat", lat}, {"lng", lng}}},
        {"formatted_address", address},
        {"addressComponent",
         {{"city", inTown ? inTown->city : ""},
          {"district", inTown ? inTown->district : ""},
          {"street", inTown ? inTown->street : ""},
          {"street_number", inTown ? inTown->number : ""}}}}}};
  return Reply::json(answer.dump());
}

// The sign-in page of the web authorisation: a posted form of the kit's
// parameters; the page then plays the user (tests script it).
Reply SocialModule::authorizePage(const Request& r) {
  if (!r.http.tls) return error(3, "https required");
  if (r.method() != "POST") return error(3, "wrong http method");
  Call call{r.path(), {}, {}, false};
  for (const auto& [k, v] : r.params()) call.params[k] = v;
  auto param = [&](const char* k) { return call.params.count(k) ? call.params[k] : std::string(); };
  {
    std::lock_guard lock(mu_);
    // Recorded before the parameters are checked, so a refused authorisation request shows up
    // among the calls too.
    recordLocked(call);
  }
  if (param("response_type") != "token") return error(100, "unsupported response_type");
  if (param("redirect_uri") != "oob") return error(100, "invalid redirect_uri");
  if (param("client_id") != Settings::stringForKey("KS_API_KEY")) return error(101, "invalid client_id");
  // "kestu" is accepted here but is not in isAuthPlatform, so the media_token grant refuses it.
  if (!isAuthPlatform(param("media_type")) && param("media_type") != "kestu")
    return error(100, "invalid media_type");
  for (const char* k : {"cuid", "cua", "cut"})
    if (param(k).empty()) return error(100, std::string(k) + " is required");
  std::string state;
  {
    std::lock_guard lock(mu_);
    state = randomHex();
    // The state ties the three steps together. Its code stays empty until signIn accepts a user,
    // and that emptiness is how the later steps tell an open page from a used one.
    authorizations_[state] = Authorization{param("media_type"), {}, {}};
    authorizationOrder_.push_back(state);
    // Pages never signed in on are dropped, the oldest first.
    while (authorizationOrder_.size() > kAuthorizationLimit) {
      authorizations_.erase(authorizationOrder_.front());
      authorizationOrder_.pop_front();
    }
  }
  return signInPage(state, param("media_type"), {}, {});
}

// Fills the sign-in page, both for the first showing and again after a wrong password with the
// user name and message kept. It must not lock mu_, since signIn calls it with the lock held.
Reply SocialModule::signInPage(const std::string& state, const std::string& mediaType, const std::string& user,
                               const std::string& error) {
  static const std::map<std::string, std::string> kNames = {{"sinaweibo", "新浪微博"}, {"qqweibo", "腾讯微博"},
                                                            {"qqdenglu", "QQ"},        {"renren", "人人网"},
                                                            {"kaixin", "开心网"},      {"kestu", "Kestu"}};
  auto page = context_.fixtures->bytes(name(), "authorize.html");
  if (!page) return Reply::code(500);
  auto named = kNames.find(mediaType);
  const std::map<std::string, std::string> fields = {
      {"{{media_type}}", mediaType},
      {"{{media_name}}", named == kNames.end() ? mediaType : named->second},
      {"{{state}}", state},
      {"{{user}}", user},
      {"{{error}}", error},
      {"{{error_address}}", context_.baseURL("KS_API_HOST") + "/social/oauth/2.0/error"}};
  return Reply::html(fillTemplate(*page, fields));
}

// The sign-in form of the authorisation page: the platform's user and
// password for a state this server handed out; a code for that state.
Reply SocialModule::signIn(const Request& r) {
  if (!r.http.tls) return error(3, "https required");
  if (r.method() != "POST") return error(3, "wrong http method");
  const std::string state = r.paramOr("state"), user = r.paramOr("user");
  std::lock_guard lock(mu_);
  auto it = authorizations_.find(state);
  // Once a code has been given out the state takes no second sign-in. A wrong password changes
  // nothing, so the same page can be tried again.
  if (it == authorizations_.end() || !it->second.code.empty())
    return Reply::html("<html><body><p id=\"error\">授权已失效，请重新登录</p></body></html>", 400);
  if (user.empty() || r.paramOr("password") != "pw-" + user)
    return signInPage(state, it->second.mediaType, user, "帐号或密码错误");
  it->second.user = user;
  it->second.code = randomHex();
  return Reply::redirect(302, "/social/oauth/2.0/authorize/back?code=" + it->second.code + "&state=" + state);
}

// Where the platform sends its code back: a code with the state it was
// issued for becomes the kit's token record, handed to the success address
// in its fragment. A code with another state, or one used before, is ignored.
Reply SocialModule::codeBack(const Request& r) {
  if (!r.http.tls) return error(3, "https required");
  const std::string code = r.paramOr("code"), state = r.paramOr("state");
  std::lock_guard lock(mu_);
  auto it = authorizations_.find(state);
  // The test for an empty code matters: before sign-in the stored code is empty too, and a request
  // without a code would otherwise match it.
  if (code.empty() || it == authorizations_.end() || it->second.code != code)
    return Reply::html("<html><body><p id=\"error\">授权已失效，请重新登录</p></body></html>", 400);
  nlohmann::json record = issueTokenLocked(it->second.mediaType, 2592000);
  record["name"] = it->second.user;
  // issueTokenLocked stored its own copy of the record, so the signed-in name is written there as
  // well; user/info then reports the same name as the fragment below.
  auto token = tokens_.find(record["session_key"].get<std::string>());
  if (token != tokens_.end()) token->second.record = record;
  authorizations_.erase(it);
  // States enter and leave authorizations_ and authorizationOrder_ together, so find must succeed
  // here; erasing end() would be undefined. Removing both entries is what makes the code work only
  // once.
  authorizationOrder_.erase(std::find(authorizationOrder_.begin(), authorizationOrder_.end(), state));
  std::string fragment;
  for (const char* k : {"access_token", "expires_in", "session_key", "session_secret", "social_uid", "name",
                        "media_uid", "media_type"}) {
    const auto& v = record[k];
    // Strings are taken as they are, because dump would put JSON quotes around them; the number
    // expires_in goes through dump. Encoding keeps a '&' or '=' in a user name from splitting the
    // fragment.
    fragment += std::string(fragment.empty() ? "" : "&") + k + "=" +
                percentEncode(v.is_string() ? v.get<std::string>() : v.dump());
  }
  const std::string success = context_.baseURL("KS_API_HOST") + "/social/oauth/2.0/login_success#" + fragment;
  return Reply::html("<html><head><meta charset=\"utf-8\"></head><body><p>正在返回…</p><script>location.replace(" +
                     scriptString(success) + ");</script></body></html>");
}

// Where the Weibo sign-on comes back: the answer it was handed, state included.
Reply SocialModule::receiver(const Request& r) {
  if (!r.http.tls) return error(3, "https required");
  if (r.method() != "GET") return error(3, "wrong http method");
  nlohmann::json answer = nlohmann::json::object();
  // Parameters that were not sent are left out of the answer rather than given as empty.
  for (const char* k : {"access_token", "uid", "state"})
    if (auto v = r.param(k)) answer[k] = *v;
  return Reply::json(answer.dump());
}

Reply SocialModule::api(const Request& r) {
  const std::string& path = r.path();
  if (path.rfind("/social/media/", 0) == 0) {
    std::string file = path.substr(14);
    // Only a plain file name directly under the media path is served: an empty name, a further
    // slash or a leading dot gives 404, as does an extension outside kMediaTypes.
    if (file.empty() || file.find('/') != std::string::npos || file[0] == '.') return Reply::code(404);
    auto bytes = context_.fixtures->bytes(name(), file);
    auto dot = file.rfind('.');
    auto type = dot == std::string::npos ? kMediaTypes.end() : kMediaTypes.find(file.substr(dot));
    if (!bytes || type == kMediaTypes.end()) return Reply::code(404);
    return Reply::bytes(*bytes, type->second);
  }
  // These four are handled before the lock further down, since the first three take mu_
  // themselves.
  if (path == "/social/oauth/2.0/authorize") return authorizePage(r);
  if (path == "/social/oauth/2.0/authorize/login") return signIn(r);
  if (path == "/social/oauth/2.0/authorize/back") return codeBack(r);
  if (path == "/social/oauth/2.0/receiver") return receiver(r);
  static const std::vector<std::string> kPosts = {
      "/social/api/2.0/share",           "/social/api/2.0/share/upload",
      "/social/api/2.0/share_batch",     "/social/api/2.0/share_batch/upload",
      "/social/oauth/2.0/token",         "/social/api/2.0/share/back/url",
      "/social/api/2.0/share/statistics", "/social/api/statistics/activate_widget"};
  bool isPost = std::find(kPosts.begin(), kPosts.end(), path) != kPosts.end();
  // The paths in kPosts take POST only; user/info is the one remaining path and takes GET only.
  if (!isPost && path != "/social/api/2.0/user/info") return error(3, "unknown method");
  if (r.method() != (isPost ? "POST" : "GET")) return error(3, "wrong http method");

  Call call{path, {}, {}, false};
  for (const auto& [k, v] : r.params()) call.params[k] = v;
  for (const auto& part : r.parts())
    if (!part.filename.empty()) call.files.push_back(part);
  // Values are decoded in place before any check, so the signature covers the plain text and the
  // recorded call shows it. "encode" itself stays as sent and is signed along with the rest. A
  // single undecodable value refuses the whole call.
  if (call.params.count("encode") && call.params["encode"] == "base64") {
    for (auto& [k, v] : call.params) {
      if (k == "encode") continue;
      auto plain = base64Decode(v);
      if (!plain) return error(100, "invalid base64 value of " + k);
      v = *plain;
    }
  }
  // Looks up with find because operator[] would add an empty entry for a missing key, and that
  // entry would end up in the signature and in the recorded call.
  auto param = [&](const char* k) -> std::string {
    auto it = call.params.find(k);
    return it == call.params.end() ? std::string() : it->second;
  };

  std::lock_guard lock(mu_);
  // Two kinds of call part here: these paths identify the application by client_id, while the
  // share calls and user/info act for accounts and need session keys and a signature.
  bool needsClient = path == "/social/oauth/2.0/token" || path.find("/share/back/url") != std::string::npos ||
                     path.find("/share/statistics") != std::string::npos ||
                     path == "/social/api/statistics/activate_widget";
  if (needsClient && param("client_id") != Settings::stringForKey("KS_API_KEY"))
    return error(101, "invalid client_id");

  // Calls on behalf of accounts: the session keys, then the signature.
  std::vector<const Token*> sessions;
  bool batch = path.find("share_batch") != std::string::npos;
  if (!needsClient) {
    std::vector<std::string> keys =
        batch ? split(param("session_keys"), ',') : std::vector<std::string>{param("session_key")};
    if (!batch && keys[0].empty()) return error(110, "session key is required");
    if (batch && !call.params.count("session_keys")) return error(110, "session keys are required");
    std::string secrets;
    for (const auto& key : keys) {
      auto it = tokens_.find(key);
      if (it == tokens_.end()) return error(110, "invalid session key");
      sessions.push_back(&it->second);
      // A batch is signed with the secrets of all its sessions joined in the order the keys were
      // sent: keys "k2,k1" need secret 2 followed by secret 1. One unknown key refuses the whole
      // batch.
      secrets += it->second.secret;
    }
    if (param("timestamp").empty()) return error(112, "timestamp is required");
    if (param("sign") != signature(call.params, secrets)) return error(111, "signature verification failed");
    call.signedCall = true;
  }
  if (path.find("/upload") != std::string::npos) {
    // The picture has to be the part named "pic"; other files may come along but do not stand in
    // for it.
    auto pic = std::find_if(call.files.begin(), call.files.end(), [](const FormPart& p) { return p.name == "pic"; });
    if (pic == call.files.end() || !isPicture(pic->data)) return error(100, "invalid picture");
  } else if (!call.files.empty()) {
    return error(100, "files only go to the upload paths");
  }
  // Recorded only after the client or signature check and the file check, so calls refused there
  // leave no trace. Checks further down, such as the one for missing content, refuse calls that
  // are already recorded.
  recordLocked(call);

  if (path == "/social/api/2.0/user/info") {
    const auto& rec = sessions[0]->record;
    return Reply::json(nlohmann::json{{"social_uid", rec["social_uid"]}, {"name", rec["name"]},
                                      {"media_uid", rec["media_uid"]}, {"media_type", sessions[0]->mediaType}}
                           .dump());
  }
  // The prefix also fits share/back/url and share/statistics, which !needsClient keeps out. The
  // answer names the platform of each session in key order, for example "renren,kaixin".
  if (path.rfind("/social/api/2.0/share", 0) == 0 && !needsClient) {
    if (param("content").empty() && param("url").empty()) return error(100, "content is required");
    std::string shared;
    for (const Token* t : sessions) shared += (shared.empty() ? "" : ",") + t->mediaType;
    return Reply::json(nlohmann::json{{"success", shared}}.dump());
  }
  if (path == "/social/oauth/2.0/token") {
    std::string grant = param("grant_type");
    if (grant == "media_token") {
      if (!isAuthPlatform(param("media_type")) || param("media_token").empty())
        return error(100, "invalid media token");
      nlohmann::json rec = issueTokenLocked(param("media_type"), 2592000);
      if (!param("media_uid").empty()) rec["media_uid"] = param("media_uid");
      return Reply::json(rec.dump());
    }
    if (grant == "ksuss") {
      // Looking a ksuss up does not use it up: each such call issues fresh tokens, one for each
      // registered platform, and answers them as an array.
      auto it = ksuss_.find(param("ksuss"));
      if (it == ksuss_.end()) return error(21327, "invalid ksuss");
      nlohmann::json list = nlohmann::json::array();
      for (const auto& t : it->second) list.push_back(issueTokenLocked(t, 2592000));
      return Reply::json(list.dump());
    }
    return error(100, "unsupported grant_type");
  }
  if (path == "/social/api/2.0/share/back/url") {
    if (param("url").empty() || param("media_type").empty()) return error(100, "url and media_type are required");
    return Reply::json(nlohmann::json{{"url", context_.baseURL("KS_API_HOST") + "/s/" + std::to_string(++links_)}}.dump());
  }
  // What is left are the two statistics calls, which are recorded and simply acknowledged.
  return Reply::json(R"({"success":1})");
}

}  // namespace fqpeer
