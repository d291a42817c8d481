#include "tools/peer/service_user_routes.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include "tools/peer/service_common.h"

namespace fqpeer {

using service::fillHost;
using service::integer;
using service::kBadParameters;

namespace {

constexpr long long kZoneSeconds = 8 * 3600;  // the service's time zone, UTC+8

nlohmann::json fixtureJSON(const ModuleContext& context, const std::string& file) {
  nlohmann::json j = context.fixtures->json(UserRoutes::kFolder, file);
  if (!j.is_null() && context.baseURL) fillHost(j, context.baseURL("FERNQUILL_HOST"));
  return j;
}

bool listed(const nlohmann::json& fixture, const char* key, const std::string& value) {
  if (!fixture.is_object() || !fixture.contains(key) || !fixture[key].is_array()) return false;
  for (const auto& v : fixture[key])
    if (v.is_string() && v.get<std::string>() == value) return true;
  return false;
}

bool isPhoneNumber(const std::string& phone) {
  return phone.size() == 11 && std::all_of(phone.begin(), phone.end(), [](unsigned char c) { return std::isdigit(c); });
}

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
long long daysFromCivil(long long y, unsigned m, unsigned d) {
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

void civilFromDays(long long z, long long& y, unsigned& m, unsigned& d) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<long long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp + (mp < 10 ? 3 : -9);
  y += m <= 2;
}

long long floorDiv(long long a, long long b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

int giftOf(const UserRoutes::User& u) {
  int sum = 0;
  for (const auto& r : u.records) sum += r.score;
  return sum;
}

int taskPointsOf(const UserRoutes::User& u) {
  int sum = 0;
  for (const auto& r : u.records)
    if (!r.invitation) sum += r.score;
  return sum;
}

// Submissions the user has passed: the records earned with tasks (not by
// inviting, nor by answering questionnaires) that paid.
long long passedOf(const UserRoutes::User& u) {
  long long n = 0;
  for (const auto& r : u.records) n += !r.invitation && !r.questionnaire && r.score > 0 ? 1 : 0;
  return n;
}

nlohmann::json recordJSON(const UserRoutes::Record& r) {
  return {{"task_info_id", r.taskInfo}, {"title", r.title},           {"icon", r.icon},
          {"scene", r.scene},           {"description", r.description}, {"is_active", r.active ? 1 : 0},
          {"invitation", r.invitation}, {"questionnaire", r.questionnaire},
          {"score", r.score},           {"time", UserRoutes::formatTime(r.time)}};
}

// A picture address as a record keeps it: one of the service's own host
// with the host's mark. An older peer kept the address it answered
// ("http://127.0.0.1:<port>/..."), which a later peer on other ports does
// not serve.
std::string markedAddress(const std::string& address) {
  static const std::regex own("^http://127\\.0\\.0\\.1:[0-9]{1,5}(/.*)$");
  std::smatch m;
  if (std::regex_match(address, m, own)) return "{{FERNQUILL_HOST}}" + m[1].str();
  return address;
}

std::optional<UserRoutes::Record> recordFrom(const nlohmann::json& j) {
  if (!j.is_object()) return std::nullopt;
  UserRoutes::Record r;
  r.taskInfo = j.value("task_info_id", 0LL);
  r.title = j.value("title", "");
  r.icon = markedAddress(j.value("icon", ""));
  r.scene = j.value("scene", r.title);
  r.description = j.value("description", r.title);
  r.active = j.value("is_active", 1) != 0;
  r.invitation = j.value("invitation", false);
  r.questionnaire = j.value("questionnaire", false);
  r.score = j.value("score", 0);
  std::optional<long long> t = UserRoutes::parseTime(j.value("time", ""));
  if (!t || !j.contains("score") || !j["score"].is_number_integer()) return std::nullopt;
  r.time = *t;
  return r;
}

nlohmann::json userJSON(const UserRoutes::User& u) {
  nlohmann::json records = nlohmann::json::array(), votes = nlohmann::json::object(), done = nlohmann::json::object();
  for (const auto& r : u.records) records.push_back(recordJSON(r));
  for (const auto& [day, n] : u.votesOn) votes[std::to_string(day)] = n;
  for (const auto& [task, n] : u.doneTasks) done[std::to_string(task)] = n;
  return {{"id", u.id},     {"account_uid", u.account}, {"user_name", u.name}, {"avatar", u.avatar},
          {"followers", u.followers}, {"records", records},  {"phone", u.phone},
          {"votes", votes}, {"done", done}};
}

std::optional<UserRoutes::User> userFrom(const nlohmann::json& j) {
  if (!j.is_object() || !j.contains("id") || !j["id"].is_number_integer() || j["id"].get<long long>() < 1 ||
      j["id"].get<long long>() > 1000000000)
    return std::nullopt;
  UserRoutes::User u;
  u.id = j["id"].get<int>();
  u.account = j.value("account_uid", "");
  u.name = j.value("user_name", "");
  u.avatar = j.value("avatar", 0);
  u.followers = j.value("followers", false);
  for (const auto& r : j.value("records", nlohmann::json::array()))
    if (auto record = recordFrom(r)) u.records.push_back(*record);
  const std::string phone = j.value("phone", "");
  if (isPhoneNumber(phone)) u.phone = phone;
  auto counts = [](const nlohmann::json& m, std::map<long long, int>& out) {
    if (!m.is_object()) return;
    for (const auto& [k, v] : m.items()) {
      std::optional<long long> key = integer(std::optional<std::string>(k));
      if (key && v.is_number_integer()) out[*key] = v.get<int>();
    }
  };
  counts(j.value("votes", nlohmann::json()), u.votesOn);
  counts(j.value("done", nlohmann::json()), u.doneTasks);
  return u;
}

// Records newest first (a stable order for records of one second).
std::vector<UserRoutes::Record> newestFirst(std::vector<UserRoutes::Record> records) {
  std::stable_sort(records.begin(), records.end(),
                   [](const UserRoutes::Record& a, const UserRoutes::Record& b) { return a.time > b.time; });
  return records;
}

std::string iconExtra(const std::string& icon) {
  return icon.empty() ? std::string() : nlohmann::json({{"icon", icon}}).dump();
}

}  // namespace

// ---- times

std::optional<long long> UserRoutes::parseTime(const std::string& text) {
  static const std::regex form("^([0-9]{4})-([0-9]{2})-([0-9]{2}) ([0-9]{2}):([0-9]{2}):([0-9]{2})$");
  std::smatch m;
  if (!std::regex_match(text, m, form)) return std::nullopt;
  const long long y = std::stoll(m[1]);
  const unsigned mo = static_cast<unsigned>(std::stoul(m[2])), d = static_cast<unsigned>(std::stoul(m[3]));
  const long long h = std::stoll(m[4]), mi = std::stoll(m[5]), s = std::stoll(m[6]);
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59) return std::nullopt;
  return daysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s - kZoneSeconds;
}

std::string UserRoutes::formatTime(long long seconds) {
  const long long local = seconds + kZoneSeconds;
  const long long days = floorDiv(local, 86400), rest = local - days * 86400;
  long long y = 0;
  unsigned m = 0, d = 0;
  civilFromDays(days, y, m, d);
  char out[96];  // room for any year the arithmetic gives
  std::snprintf(out, sizeof out, "%04lld-%02u-%02u %02lld:%02lld:%02lld", y, m, d, rest / 3600, rest / 60 % 60,
                rest % 60);
  return out;
}

long long UserRoutes::dayOf(long long seconds) { return floorDiv(seconds + kZoneSeconds, 86400); }

// ---- users

void UserRoutes::load(const ModuleContext& context) {
  // The records' addresses keep the host's mark: they are filled as they are
  // answered, with the address the host has then.
  nlohmann::json j = context.fixtures->json(kFolder, "users.json");
  std::lock_guard<std::mutex> lock(mu_);
  if (!j.is_object()) return;
  nextUser_ = std::max(2, j.value("first_new_id", 1001));
  bool first = true;
  for (const auto& entry : j.value("users", nlohmann::json::array())) {
    std::optional<User> u = userFrom(entry);
    if (!u) continue;
    if (first) firstUser_ = u->id;
    first = false;
    if (!u->account.empty()) byAccount_[u->account] = u->id;
    nextUser_ = std::max(nextUser_, u->id + 1);
    users_[u->id] = std::move(*u);
  }
}

UserRoutes::User* UserRoutes::find(int id) {
  auto it = users_.find(id);
  return it == users_.end() ? nullptr : &it->second;
}

const UserRoutes::User* UserRoutes::find(int id) const {
  auto it = users_.find(id);
  return it == users_.end() ? nullptr : &it->second;
}

int UserRoutes::userOfAccount(const std::string& account) {
  if (account.empty() || account.size() > 64 ||
      !std::all_of(account.begin(), account.end(), [](unsigned char c) { return std::isalnum(c) || c == '_' || c == '-'; }))
    return 0;
  std::string name = accountName ? accountName(account) : std::string();
  int id = 0;
  {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = byAccount_.find(account);
    if (it != byAccount_.end()) return it->second;
    User u;
    u.id = nextUser_++;
    u.account = account;
    u.name = name.empty() ? "用户" + account : name;
    byAccount_[account] = u.id;
    id = u.id;
    users_[u.id] = std::move(u);
  }
  if (changed) changed();
  return id;
}

int UserRoutes::userOf(const Request& r) {
  if (const int id = userOfAccount(r.paramOr("wendrel_uid"))) return id;
  if (r.param("user_id")) {
    std::optional<long long> asked = integer(r.param("user_id"));
    std::lock_guard<std::mutex> lock(mu_);
    // A number that names no user (a client that has not yet loaded its
    // user) is the first user's, as a request naming none.
    return asked && find(static_cast<int>(*asked)) ? static_cast<int>(*asked) : firstUser_;
  }
  std::lock_guard<std::mutex> lock(mu_);
  return firstUser_;
}

std::optional<UserRoutes::User> UserRoutes::user(int id) const {
  std::lock_guard<std::mutex> lock(mu_);
  const User* u = find(id);
  if (!u) return std::nullopt;
  return *u;
}

int UserRoutes::addRecord(int id, Record record) {
  int gift = 0;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (User* u = find(id)) {
      if (!record.questionnaire) ++u->doneTasks[record.taskInfo];
      u->records.push_back(std::move(record));
      gift = giftOf(*u);
    }
  }
  if (changed) changed();
  return gift;
}

int UserRoutes::doneCount(int id, long long taskInfo) const {
  std::lock_guard<std::mutex> lock(mu_);
  const User* u = find(id);
  if (!u) return 0;
  auto it = u->doneTasks.find(taskInfo);
  return it == u->doneTasks.end() ? 0 : it->second;
}

bool UserRoutes::addVote(int id, long long day, int quota) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    User* u = find(id);
    if (!u || u->votesOn[day] >= quota) return false;
    ++u->votesOn[day];
  }
  if (changed) changed();
  return true;
}

int UserRoutes::votesOn(int id, long long day) const {
  std::lock_guard<std::mutex> lock(mu_);
  const User* u = find(id);
  if (!u) return 0;
  auto it = u->votesOn.find(day);
  return it == u->votesOn.end() ? 0 : it->second;
}

std::string UserRoutes::boundPhone() const {
  std::lock_guard<std::mutex> lock(mu_);
  const User* u = find(firstUser_);
  return u ? u->phone : std::string();
}

nlohmann::json UserRoutes::state() const {
  std::lock_guard<std::mutex> lock(mu_);
  nlohmann::json users = nlohmann::json::array();
  for (const auto& [id, u] : users_) users.push_back(userJSON(u));
  return {{"users", users}, {"next_user", nextUser_}};
}

void UserRoutes::restore(const nlohmann::json& state) {
  if (!state.is_object()) return;
  std::lock_guard<std::mutex> lock(mu_);
  if (state.contains("users") && state["users"].is_array()) {
    for (const auto& entry : state["users"]) {
      std::optional<User> u = userFrom(entry);
      if (!u) continue;
      if (!u->account.empty()) {
        auto taken = byAccount_.find(u->account);
        if (taken != byAccount_.end() && taken->second != u->id) continue;  // one user per account
        byAccount_[u->account] = u->id;
      }
      nextUser_ = std::max(nextUser_, u->id + 1);
      users_[u->id] = std::move(*u);
    }
  } else if (state.contains("bound_phone") && state["bound_phone"].is_string()) {
    // The state of an older peer: one user, the phone bound (its points had no records).
    const std::string phone = state["bound_phone"].get<std::string>();
    if (User* u = find(firstUser_); u && isPhoneNumber(phone)) u->phone = phone;
  }
  if (state.contains("next_user") && state["next_user"].is_number_integer())
    nextUser_ = std::max(nextUser_, state["next_user"].get<int>());
}

// ---- answers

std::optional<Reply> UserRoutes::answer(const Request& r, const ModuleContext& context) {
  const std::string& p = r.path();
  if (p == "/app/appService/getCurrentScore") return currentUser(r);
  if (p == "/app/appRank/listV2") return rank(r, context);
  if (p == "/app/appService/getAllNotice") return notices(r, context);
  if (p == "/app/appUserLevel/add") return relation(r, context);
  if (p == "/fernquill/a/userI/recordUserSource") {
    if (r.paramOr("_from").empty()) return serviceError(kBadParameters);
    return serviceSuccess();
  }
  if (p == "/app/appUserScore/project/list" || p == "/app/appUserScore/month/list" ||
      p == "/app/appUserScore/project" || p == "/app/appUserScore/month")
    return scores(r, context);
  if (p == "/app/appUserPhone/Binded") {
    if (!integer(r.param("user_id"))) return serviceError(kBadParameters);
    const int id = userOf(r);
    std::lock_guard<std::mutex> lock(mu_);
    const User* u = find(id);
    if (!u) return serviceError("用户不存在");
    return serviceSuccess({{"binded", !u->phone.empty()}, {"phone_number", u->phone}});
  }
  if (p == "/app/appUserPhone/sendMessage") return sendMessage(r, context);
  if (p == "/app/appUserPhone/verifyCode") return verifyCode(r, context);
  if (p == "/fernquill/app/uploadLog") return uploadLog(r, context);
  if (p == "/app/appFeedback/add") {
    if (r.paramOr("content").empty()) return serviceError("反馈内容不能为空");
    if (r.paramOr("scene_id") != "1" || r.paramOr("type") != "ios") return serviceError(kBadParameters);
    return serviceSuccess();
  }
  if (p == "/app/appService/registerDevice") {
    if (!r.param("device_id") || !r.param("push_channel_id")) return serviceError(kBadParameters);
    return serviceSuccess();
  }
  // The page a notice links to.
  if (p == "/fernquill/n/activity" && (r.method() == "GET" || r.method() == "HEAD")) {
    std::optional<std::string> page = context.fixtures->bytes(kFolder, "activity.html");
    if (!page) return Reply::text("not found", 404);
    return Reply::bytes(std::move(*page), "text/html; charset=utf-8");
  }
  // The site's user pictures (siteHost points here in tests).
  static const std::regex picture("^/fernquill/file/showImage/fileid/([0-9]{1,9})$");
  std::smatch m;
  if (std::regex_match(p, m, picture)) {
    std::optional<std::string> png = context.fixtures->bytes(kFolder, "avatar.png");
    if (!png || std::stol(m[1].str()) < 1) return Reply::text("not found", 404);
    Reply reply;
    reply.headers.emplace_back("Content-Type", "image/png");
    reply.body = *png;
    return reply;
  }
  return std::nullopt;
}

// The asking user with its scores: "gift_score" (and "score") the sum of its
// records, "qw_score" the sum of those earned with tasks.
Reply UserRoutes::currentUser(const Request& r) {
  const int id = userOf(r);
  std::lock_guard<std::mutex> lock(mu_);
  const User* u = find(id);
  if (!u) return serviceError("用户不存在");
  const int gift = giftOf(*u);
  return serviceSuccess({{"id", u->id},
                         {"user_name", u->name},
                         {"avatar", u->avatar},
                         {"score", gift},
                         {"gift_score", gift},
                         {"qw_score", taskPointsOf(*u)}});
}

// The rank list by passed submissions: the users rank.json lists and every
// user of the service, most passed first; users who passed as many share a
// rank (one more than the users ahead of them). "pass_count" and "rank" are
// the asking user's.
Reply UserRoutes::rank(const Request& r, const ModuleContext& context) {
  nlohmann::json j = fixtureJSON(context, "rank.json");
  if (!j.is_object() || !j.contains("result") || !j["result"].is_object()) return serviceError("服务暂不可用");
  const int id = userOf(r);
  const std::string site = context.baseURL ? context.baseURL("siteHost") : std::string();
  struct Entry {
    nlohmann::json row;
    long long passed = 0;
    bool asking = false;
  };
  std::vector<Entry> entries;
  const nlohmann::json listed = j["result"].value("list", nlohmann::json::array());
  for (const auto& row : listed.is_array() ? listed : nlohmann::json::array())
    if (row.is_object()) entries.push_back({row, std::max(0LL, row.value("pass_count", 0LL)), false});
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (!find(id)) return serviceError("用户不存在");
    for (const auto& [uid, u] : users_) {
      const std::string avatar =
          u.avatar >= 1 && !site.empty() ? site + "/fernquill/file/showImage/fileid/" + std::to_string(u.avatar) : "";
      const long long passed = passedOf(u);
      entries.push_back(
          {{{"user_id", u.id}, {"user_name", u.name}, {"avatar_url", avatar}, {"pass_count", passed}}, passed, uid == id});
    }
  }
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.passed > b.passed; });
  nlohmann::json list = nlohmann::json::array();
  long long own = 0, ownPassed = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    long long ahead = 0;
    while (ahead < static_cast<long long>(i) && entries[static_cast<size_t>(ahead)].passed > entries[i].passed) ++ahead;
    entries[i].row["rank"] = ahead + 1;
    if (entries[i].asking) {
      own = ahead + 1;
      ownPassed = entries[i].passed;
    }
    list.push_back(std::move(entries[i].row));
  }
  nlohmann::json& result = j["result"];
  result["list"] = list;
  result["count"] = list.size();
  result["total_count"] = list.size();
  result["current_page"] = 1;
  result["total_page"] = 1;
  result["pass_count"] = ownPassed;
  result["rank"] = own;
  return Reply::json(j.dump());
}

// Follower levels: relation.json for a user with followers; any other user
// has none yet (no children, nothing reached).
Reply UserRoutes::relation(const Request& r, const ModuleContext& context) {
  std::optional<long long> asked = integer(r.param("user_id"));
  if (!asked) return serviceError(kBadParameters);
  nlohmann::json j = fixtureJSON(context, "relation.json");
  if (!j.is_object() || !j.contains("result") || !j["result"].is_object()) return serviceError("服务暂不可用");
  bool followers = false;
  {
    std::lock_guard<std::mutex> lock(mu_);
    const User* u = find(static_cast<int>(*asked));
    if (!u) return serviceError("用户不存在");
    followers = u->followers;
  }
  if (!followers) {
    nlohmann::json& result = j["result"];
    result["children"] = nlohmann::json::array();
    if (result.contains("progress") && result["progress"].is_string()) {
      nlohmann::json levels = nlohmann::json::parse(result["progress"].get<std::string>(), nullptr, false);
      if (levels.is_array())
        for (auto& level : levels)
          if (level.is_object()) level["current"] = 0;
      result["progress"] = levels.is_array() ? levels.dump() : std::string("[]");
    }
  }
  return Reply::json(j.dump());
}

// The user's records, by task ("id" the task info, newest task first), a
// task's records, by month ("yyyy-MM", newest first) and a month's records.
Reply UserRoutes::scores(const Request& r, const ModuleContext&) {
  const std::string& p = r.path();
  if (!integer(r.param("user_id"))) return serviceError(kBadParameters);
  const std::string detail = r.paramOr("detail");
  static const std::regex month("^[0-9]{4}-[0-9]{2}$");
  if (p == "/app/appUserScore/project" && !integer(detail)) return serviceError(kBadParameters);
  if (p == "/app/appUserScore/month" && !std::regex_match(detail, month)) return serviceError(kBadParameters);
  const int id = userOf(r);
  std::vector<Record> records;
  {
    std::lock_guard<std::mutex> lock(mu_);
    const User* u = find(id);
    if (u) records = newestFirst(u->records);
  }
  nlohmann::json list = nlohmann::json::array();
  if (p == "/app/appUserScore/project/list") {
    // By task id.
    std::map<long long, nlohmann::json> byTask;
    for (const Record& rec : records) {
      auto it = byTask.find(rec.taskInfo);
      if (it == byTask.end()) {
        byTask[rec.taskInfo] = {{"id", rec.taskInfo},        {"title", rec.title},   {"extra", iconExtra(rec.icon)},
                                {"is_active", rec.active ? 1 : 0}, {"total_score", rec.score}};
      } else {
        it->second["total_score"] = it->second["total_score"].get<int>() + rec.score;
      }
    }
    for (auto& [task, entry] : byTask) list.push_back(std::move(entry));
  } else if (p == "/app/appUserScore/project") {
    const long long task = *integer(detail);
    for (const Record& rec : records)
      if (rec.taskInfo == task)
        list.push_back({{"description", rec.description}, {"updated", formatTime(rec.time)}, {"score", rec.score}});
  } else if (p == "/app/appUserScore/month/list") {
    std::vector<std::string> order;
    std::map<std::string, int> sums;
    for (const Record& rec : records) {
      const std::string m = formatTime(rec.time).substr(0, 7);
      if (!sums.count(m)) order.push_back(m);
      sums[m] += rec.score;
    }
    for (const std::string& m : order) list.push_back({{"month", m}, {"total_score", sums[m]}});
  } else {
    for (const Record& rec : records) {
      const std::string when = formatTime(rec.time);
      if (when.compare(0, 7, detail) != 0) continue;
      list.push_back({{"task_scene", {{"title", rec.scene}, {"extra", iconExtra(rec.icon)}}},
                      {"description", rec.description},
                      {"score", rec.score},
                      {"created", when.substr(0, 10)}});
    }
  }
  return serviceSuccess({{"list", list}});
}

// phone.json: "taken" numbers and numbers another user bound answer 0; a
// number asked for more than "max_sends" times answers 2; any other valid
// number gets the fixture's "code" (status 1).
Reply UserRoutes::sendMessage(const Request& r, const ModuleContext& context) {
  std::string phone = r.paramOr("phone_number");
  if (!isPhoneNumber(phone)) return serviceError("手机号码格式不对");
  nlohmann::json fixture = fixtureJSON(context, "phone.json");
  if (listed(fixture, "taken", phone)) return serviceSuccess({{"status", 0}});
  const int id = userOf(r);
  int maxSends = fixture.is_object() ? fixture.value("max_sends", 5) : 5;
  std::lock_guard<std::mutex> lock(mu_);
  if (!find(id)) return serviceError("用户不存在");
  for (const auto& [other, u] : users_)
    if (other != id && u.phone == phone) return serviceSuccess({{"status", 0}});
  if (++sends_[phone] > maxSends) return serviceSuccess({{"status", 2}});
  sentCodePhone_[id] = phone;
  return serviceSuccess({{"status", 1}});
}

// "veri_result": 4 for a number of "limit_phones", 1 for a number no code
// went to, 0 for a wrong code, 2 when bound, 3 when it was bound already.
Reply UserRoutes::verifyCode(const Request& r, const ModuleContext& context) {
  nlohmann::json fixture = fixtureJSON(context, "phone.json");
  std::string phone = r.paramOr("phone_number");
  std::string code = fixture.is_object() ? fixture.value("code", "") : "";
  if (listed(fixture, "limit_phones", phone)) return serviceSuccess({{"veri_result", 4}});
  const int id = userOf(r);
  int result = 0;
  {
    std::lock_guard<std::mutex> lock(mu_);
    User* u = find(id);
    auto sent = sentCodePhone_.find(id);
    if (!u || sent == sentCodePhone_.end() || phone != sent->second) return serviceSuccess({{"veri_result", 1}});
    if (code.empty() || r.paramOr("checknum") != code) return serviceSuccess({{"veri_result", 0}});
    result = u->phone == phone ? 3 : 2;
    u->phone = phone;
  }
  if (result == 2 && changed) changed();
  return serviceSuccess({{"veri_result", result}});
}

// notices.json: every entry carries its "update_time" (seconds since 1970);
// the answer lists those changed after the asked time.
Reply UserRoutes::notices(const Request& r, const ModuleContext& context) {
  std::optional<long long> since = integer(r.param("update_time"));
  if (!since) return serviceError(kBadParameters);
  nlohmann::json j = fixtureJSON(context, "notices.json");
  if (!j.is_object()) return serviceError("服务暂不可用");
  nlohmann::json list = nlohmann::json::array();
  for (const auto& entry : j.value("list", nlohmann::json::array()))
    if (entry.is_object() && entry.value("update_time", 0LL) > *since) list.push_back(entry);
  return serviceSuccess({{"list", list}});
}

// A log zip ("logfile", a zip archive) is kept as logs/log-<n>.zip in the
// module's folder.
Reply UserRoutes::uploadLog(const Request& r, const ModuleContext& context) {
  for (const FormPart& part : r.parts()) {
    if (part.name != "logfile" || part.filename.empty()) continue;
    if (part.data.size() < 4 || part.data.compare(0, 2, "PK") != 0) return serviceError("文件格式错误");
    std::filesystem::path dir = std::filesystem::path(context.storeDir) / "logs";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    std::lock_guard<std::mutex> lock(mu_);
    std::ofstream(dir / ("log-" + std::to_string(nextLog_++) + ".zip"), std::ios::binary) << part.data;
    return serviceSuccess();
  }
  return serviceError(kBadParameters);
}

}  // namespace fqpeer
