/*
 * Turns the service's answers into plain structs for the user's screens. The public functions work
 * from their arguments alone and keep no state, so they can be called in any order. KQWDayRowOf
 * takes its picture from KQWRowIconOf and compares a record with its neighbours, which is why it
 * needs the whole list and not one entry.
 */
#include "app/screens/user/kqw_user_answers.h"

#include "platform/foundation/json.h"

namespace pf = platform::foundation;
using pf::Value;

namespace {

// Without `c` the whole text comes back; a text ending in `c` gives an empty one.
std::string afterLast(const std::string& s, char c) {
  size_t at = s.rfind(c);
  return at == std::string::npos ? s : s.substr(at + 1);
}

// The last two characters (UTF-8 aware); shorter texts as they are.
std::string lastTwo(const std::string& s) {
  size_t at = s.size();
  // Each round steps back one byte and then over UTF-8 continuation bytes (10xxxxxx), so the cut
  // falls on the start of a character: "2014-05-07" gives "07".
  for (int n = 0; n < 2 && at > 0; ++n) {
    --at;
    while (at > 0 && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) --at;
  }
  return s.substr(at);
}

}  // namespace

KQWTaskScoreGroups KQWGroupTaskScores(const Value& list) {
  KQWTaskScoreGroups out;
  Value running = Value::array(), closed = Value::array();
  for (const Value& entry : list) {
    (entry["is_active"].intValue() == 1 ? running : closed).append(entry);
    out.sum += entry["total_score"].intValue();
  }
  if (!running.empty()) {
    // `keys` carries the display order, because std::map sorts by bytes and would put "已关闭" before
    // "进行中".
    out.keys.push_back("进行中");
    out.groups["进行中"] = running;
  }
  if (!closed.empty()) {
    out.keys.push_back("已关闭");
    out.groups["已关闭"] = closed;
  }
  return out;
}

KQWRowIcon KQWRowIconOf(const Value& extra, const std::string& title) {
  KQWRowIcon icon;
  // A non-empty "extra" decides alone: if it yields no icon URL the default image is used and the
  // title is not looked at.
  if (extra.isString() && !extra.string().empty()) {
    Value parsed = pf::parseJson(extra.string()).value;
    std::string url = parsed["icon"].isString() ? parsed["icon"].string() : "";
    if (!url.empty()) icon.url = url;
    else icon.image = "sceneIconDefault";
    return icon;
  }
  icon.image = title == "随手拍" ? "photo" : title == "Veskar兵团" ? "channel" : "sceneIconDefault";
  return icon;
}

KQWDayRow KQWDayRowOf(const Value& records, size_t row) {
  KQWDayRow out;
  const Value& d = records[row];
  const Value& scene = d["task_scene"];
  out.icon = KQWRowIconOf(scene["extra"], scene["title"].stringValue());
  out.title = scene["title"].stringValue();
  out.desc = d["description"].stringValue();
  // "A-B-C" becomes title "A" and desc "C"; without a dash the scene's title stays.
  if (out.desc.find('-') != std::string::npos) {
    out.title = out.desc.substr(0, out.desc.find('-'));
    out.desc = afterLast(out.desc, '-');
  }
  out.score = "+" + std::to_string(d["score"].intValue());
  const std::string created = d["created"].stringValue();
  out.day = lastTwo(created);
  // The bounds are tested first, so the first and last rows do not read a neighbour that is not
  // there.
  out.showSeparator = row + 1 >= records.count() || records[row + 1]["created"].stringValue() != created;
  out.showDay = row == 0 || records[row - 1]["created"].stringValue() != created;
  return out;
}

KQWOwnRank KQWOwnRankOf(const Value& extra) {
  KQWOwnRank out;
  const int r = extra["rank"].intValue();
  // 200 still reads "200"; 201 is the first to read "200+".
  out.rank = r > 200 ? "200+" : std::to_string(r);
  out.count = extra.contains("pass_count") ? "通过审核数：" + extra["pass_count"].stringValue() : "通过审核数：0";
  return out;
}

std::vector<KQWNoticeChange> KQWNoticeChanges(const Value& reply, double now) {
  std::vector<KQWNoticeChange> out;
  for (const Value& entry : reply["result"]["list"]) {
    KQWNoticeChange c;
    c.message.noticeId = entry["id"].intValue();
    c.message.title = entry["title"].stringValue();
    c.message.desc = entry["summary"].stringValue();
    c.message.content = entry["content"].stringValue();
    c.message.url = entry["link"].stringValue();
    c.message.type = 1;
    // The caller's time is stored, not one from the entry, so the notices of one reply share the
    // same date.
    c.message.publishDate = pf::Date{now};
    c.remove = entry["status"].intValue() == 2;
    out.push_back(std::move(c));
  }
  return out;
}
