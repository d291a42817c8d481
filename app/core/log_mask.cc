/*
 * Turns JSON values, form bodies, URLs, replies and file paths into log text, keeping a value
 * readable only where its name is on a fixed list. A reply that parsed to an object or array goes
 * through maskedUnder, form text through maskedPairs, and the rest becomes a byte count. A URL is
 * cut into authority, path, query and fragment, each masked by its own rule. The functions share
 * no changing state, so they can be called in any order.
 */
#include "app/core/log_mask.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <cctype>

#include "platform/foundation/text.h"

namespace text = platform::foundation::text;
using platform::foundation::Value;

namespace FQLogMask {

namespace {

// Lower case without underscores and hyphens.
std::string normalised(std::string_view name) {
  // "Task_Info-Id" and "taskInfoId" both become "taskinfoid". The cast to unsigned char matters
  // because std::tolower is undefined for negative char values.
  std::string out;
  for (char c : name)
    if (c != '_' && c != '-') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string bytesNote(size_t size) { return "<" + std::to_string(size) + " bytes>"; }

// A JSON object or array held as text, or nothing.
std::optional<Value> embeddedJson(const std::string& s) {
  // Looking at the first non-space character spares plain texts the parse; an empty or blank text
  // ends here too.
  auto first = std::find_if(s.begin(), s.end(), [](char c) { return !std::isspace(static_cast<unsigned char>(c)); });
  if (first == s.end() || (*first != '{' && *first != '[')) return std::nullopt;
  auto parsed = platform::foundation::parseJson(s);
  if (!parsed.ok() || (!parsed.value.isDictionary() && !parsed.value.isArray())) return std::nullopt;
  return std::move(parsed.value);
}

// The flag harmless is the verdict on the nearest enclosing key. Array items inherit it, while
// each dictionary key decides anew: {"status":[1,2]} stays as it is, but in
// {"result":{"phone":"5"}} the phone is masked although "result" is harmless.
Value maskedUnder(const Value& value, bool harmless) {
  if (value.isDictionary()) {
    Value out = Value::dictionary();
    for (const auto& [key, v] : value.dictionaryItems()) out.set(key, maskedUnder(v, isHarmlessName(key)));
    return out;
  }
  if (value.isArray()) {
    Value out = Value::array();
    for (const auto& v : value.arrayItems()) out.append(maskedUnder(v, harmless));
    return out;
  }
  if (value.isNullOrNullObject()) return value;
  if (value.isString()) {
    if (value.string().empty()) return value;
    // This runs before the harmless verdict is applied, so JSON text under a harmless name still
    // has its inner members masked by their own names. The result stays a text; if writing it
    // yields nothing, the rule at the end decides.
    if (auto inner = embeddedJson(value.string())) {
      std::string written = platform::foundation::toJson(maskedUnder(*inner, harmless));
      if (!written.empty()) return Value(written);
    }
  }
  // Masked numbers and booleans become texts too, so the copy can differ in type from its source.
  return harmless ? value : Value(kMasked);
}

// "k=v" pairs joined by sep, values masked by name; a pair without "=" is
// masked whole.
std::string maskedPairs(std::string_view pairs, std::string_view sep) {
  // With "&", "page=2&token=abc&x" becomes "page=2&token=******&******".
  std::string out;
  auto items = text::split(pairs, sep);
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += sep;
    const std::string& pair = items[i];
    size_t eq = pair.find('=');
    if (eq == std::string::npos) {
      out += pair.empty() ? "" : kMasked;
      continue;
    }
    std::string name = pair.substr(0, eq);
    // The decoded name serves the lookup only: "task%5Fid" is recognised as "task_id" but written
    // as it came. A name that cannot be decoded is looked up raw.
    std::string decoded = text::formDecode(name).value_or(name);
    // The first "=" ends the name, so "a=b=c" has the value "b=c". An empty value is kept, which
    // shows that it was sent empty.
    bool keep = isHarmlessName(decoded) || eq + 1 == pair.size();
    out += name + "=" + (keep ? pair.substr(eq + 1) : std::string(kMasked));
  }
  return out;
}

// A path segment that looks like a key or token: long, of token characters,
// with both letters and digits.
bool tokenLike(std::string_view segment) {
  if (segment.size() < 16) return false;
  bool letter = false, digit = false;
  for (char c : segment) {
    if (std::isalpha(static_cast<unsigned char>(c)))
      letter = true;
    else if (std::isdigit(static_cast<unsigned char>(c)))
      digit = true;
    else if (c != '-' && c != '_' && c != '.' && c != '%' && c != '=' && c != '+' && c != '~')
      return false;
  }
  return letter && digit;
}

// Each segment is split at its first ";": "list;page=2;sid=9" becomes "list;page=2;sid=******".
// The parameters must be taken before the segment is shortened, as both are views of the same
// text.
std::string maskedPath(std::string_view path) {
  std::string out;
  auto segments = text::split(path, "/");
  for (size_t i = 0; i < segments.size(); ++i) {
    if (i) out += "/";
    std::string_view segment = segments[i];
    std::string_view params;
    size_t semi = segment.find(';');
    if (semi != std::string_view::npos) {
      params = segment.substr(semi + 1);
      segment = segment.substr(0, semi);
    }
    out += tokenLike(segment) ? std::string(kMasked) : std::string(segment);
    if (semi != std::string_view::npos) out += ";" + maskedPairs(params, ";");
  }
  return out;
}

bool formEncoded(std::string_view body) {
  if (body.empty() || body.find('=') == std::string_view::npos) return false;
  for (char c : body)
    if (std::isspace(static_cast<unsigned char>(c)) || c == '<' || c == '>' || c == '{' || c == '"')
      return false;
  // Every piece needs a name and a "=". Testing for "=" first also keeps front() from being called
  // on an empty piece.
  for (const auto& pair : text::split(body, "&"))
    if (pair.find('=') == std::string::npos || pair.front() == '=') return false;
  return true;
}

}  // namespace

bool isHarmlessName(std::string_view name) {
  // Normalised (see normalised()).
  static constexpr std::string_view kNames[] = {
      "result",   "status",   "state",      "errmsg",     "error",       "errorcode",  "errcode",
      "verify",   "count",    "total",      "totalcount", "num",         "size",       "page",
      "pageno",   "pagenum",  "pageindex",  "pagesize",   "currentpage", "rows",       "taskid",
      "taskinfoid", "sceneid", "tasksceneid", "choiceid", "uservotequota", "appid", "versioncode",
      "category", "type",     "updatetime", "scoreresult"};
  // The whole name must match, so "status" is found and "statusText" is not. Entries of kNames
  // must be lower case without underscores or hyphens, or they would never match.
  std::string n = normalised(name);
  return std::find(std::begin(kNames), std::end(kNames), n) != std::end(kNames);
}

Value masked(const Value& value) { return maskedUnder(value, false); }

std::string maskedForm(std::string_view body) { return maskedPairs(body, "&"); }

std::string maskedURL(std::string_view url) {
  std::string_view rest = url;
  std::string out;
  size_t scheme = rest.find("://");
  if (scheme != std::string_view::npos) {
    out = std::string(rest.substr(0, scheme + 3));
    rest = rest.substr(scheme + 3);
    // find_first_of gives npos when nothing follows the host; min turns that into the full length.
    size_t authorityEnd = std::min(rest.find_first_of("/?#"), rest.size());
    std::string_view authority = rest.substr(0, authorityEnd);
    // User and password are masked together.
    if (size_t at = authority.rfind('@'); at != std::string_view::npos) {
      // The last "@" ends the credentials, so "u:p@x@host" becomes "******@host" even with an "@"
      // in the password.
      out += std::string(kMasked) + "@";
      authority = authority.substr(at + 1);
    }
    out += authority;
    rest = rest.substr(authorityEnd);
  }
  // The fragment is cut off before the query is looked for, so a "?" inside it does not start a
  // query.
  std::string_view fragment;
  if (size_t hash = rest.find('#'); hash != std::string_view::npos) {
    fragment = rest.substr(hash);
    rest = rest.substr(0, hash);
  }
  size_t q = rest.find('?');
  out += maskedPath(rest.substr(0, q));
  if (q != std::string_view::npos) out += "?" + maskedForm(rest.substr(q + 1));
  if (!fragment.empty()) out += fragment.size() > 1 ? std::string("#") + kMasked : std::string(fragment);
  return out;
}

// The parse must belong to the same reply, as nothing here compares them. "state=1&token=x" gives
// "state=1&token=******", "hello" gives "<5 bytes>".
std::string maskedReply(std::string_view reply, const platform::foundation::JsonResult& parsed) {
  if (parsed.ok() && (parsed.value.isDictionary() || parsed.value.isArray())) {
    std::string out = platform::foundation::toJson(masked(parsed.value));
    if (!out.empty()) return out;
  }
  if (formEncoded(reply)) return maskedForm(reply);
  return bytesNote(reply.size());
}

std::string maskedReply(std::string_view reply) {
  return maskedReply(reply, platform::foundation::parseJson(reply));
}

std::string maskedFilePath(std::string_view path) {
  const size_t slash = path.find_last_of('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  // The extension includes its dot, so the limit of 6 keeps ".jpeg" and drops ".sqlite".
  std::string_view extension = dot == std::string_view::npos ? std::string_view() : name.substr(dot);
  // An extension is a short run of letters and digits, nothing else.
  if (extension.size() > 6 ||
      extension.find_first_not_of(".abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789") !=
          std::string_view::npos)
    extension = {};
  return std::string(kMasked) + std::string(extension);
}

}  // namespace FQLogMask
