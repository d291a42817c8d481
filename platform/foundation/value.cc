/*
 * Implements a dynamically typed value, the insertion-ordered dictionary it can hold, and the
 * lenient text scanners behind its conversions. Accessors inspect the variant v_ and answer zero,
 * empty or null on a kind mismatch instead of failing. Arrays and dictionaries sit behind shared
 * pointers, so copying a Value shares its container and a change through one is seen through the
 * other; copy() separates them. Printing and comparison walk nested containers recursively.
 */
#include "platform/foundation/value.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <ostream>

namespace platform::foundation {

namespace {

// Dictionaries up to this size are searched linearly; larger ones keep a
// hash index, maintained on every change so that readers never write.
constexpr size_t kIndexThreshold = 32;

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

size_t skipSpace(std::string_view t) {
  size_t i = 0;
  while (i < t.size() && isSpace(t[i])) ++i;
  return i;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Converting an out-of-range double to an integer is undefined, so the limits are tested first.
// The upper literal rounds to 2^63, the first double that no longer fits, hence >= rather than >.
// NaN fails every comparison and needs its own test.
int64_t clampToInt64(double d) {
  if (std::isnan(d)) return 0;
  if (d >= 9223372036854775807.0) return INT64_MAX;
  if (d <= -9223372036854775808.0) return INT64_MIN;
  return static_cast<int64_t>(d);
}

int clampToInt(int64_t v) {
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

// Texts that stand unquoted inside a container description.
bool isPlainWord(std::string_view s) {
  // An empty text must be quoted, or nothing would be visible in its place.
  if (s.empty()) return false;
  for (unsigned char c : s) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(static_cast<char>(c)) ||
              c == '_' || c == '.' || c == '$' || c == '/';
    if (!ok) return false;
  }
  return true;
}

// Writes s bare when it is a plain word, else in quotes with escapes: abc stays abc, while a b
// becomes "a b". Bytes outside ASCII force the quotes but are copied unchanged.
void appendQuoted(std::string& out, std::string_view s) {
  if (isPlainWord(s)) {
    out.append(s);
    return;
  }
  out.push_back('"');
  for (char c : s) {
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\n': out.append("\\n"); break;
      case '\t': out.append("\\t"); break;
      case '\r': out.append("\\r"); break;
      default: out.push_back(c);
    }
  }
  out.push_back('"');
}

void indent(std::string& out, int level) { out.append(static_cast<size_t>(level) * 4, ' '); }

// Accessors that return references hand these out on a kind mismatch, so the reference does not
// point to a temporary.
const std::string kEmptyString;
const Bytes kEmptyBytes;
const Value::Array kEmptyArray;
const Dictionary kEmptyDictionary;

}  // namespace

// ---- scanners ----

int64_t scanInteger(std::string_view t) {
  // Reads leading whitespace, one optional sign and then digits up to the first other character: "
  // -42px" gives -42, and a text without digits gives 0.
  size_t i = skipSpace(t);
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
    negative = t[i] == '-';
    ++i;
  }
  // Accumulate as a negative number so that INT64_MIN is reachable.
  int64_t acc = 0;
  bool overflow = false;
  for (; i < t.size() && isDigit(t[i]); ++i) {
    int d = t[i] - '0';
    if (!overflow) {
      // Tests whether acc * 10 - d would pass INT64_MIN, without computing it. With acc =
      // -922337203685477580, d = 8 gives the limit -922337203685477580 and is accepted, reaching
      // INT64_MIN exactly; d = 9 gives the limit -922337203685477579 and overflows. The division
      // truncates toward zero, which makes the limit exact.
      if (acc < (INT64_MIN + d) / 10) {
        overflow = true;
      } else {
        acc = acc * 10 - d;
      }
    }
  }
  if (overflow) return negative ? INT64_MIN : INT64_MAX;
  if (negative) return acc;
  // INT64_MIN has no positive counterpart, so an unsigned "9223372036854775808" is clamped to
  // INT64_MAX instead of being negated.
  return acc == INT64_MIN ? INT64_MAX : -acc;
}

// Marks out the number by hand before converting, because from_chars accepts neither leading
// whitespace nor a plus sign, and would accept words such as "inf". Trailing text is ignored:
// "12.5kg" gives 12.5.
double scanDouble(std::string_view t) {
  size_t i = skipSpace(t);
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
    negative = t[i] == '-';
    ++i;
  }
  size_t start = i;
  size_t digits = 0;
  while (i < t.size() && isDigit(t[i])) ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && isDigit(t[i])) ++i, ++digits;
  }
  // At least one digit is required before or after the point, so "." and "inf" give 0 while ".5"
  // and "5." are numbers.
  if (digits == 0) return 0;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    size_t j = i + 1;
    if (j < t.size() && (t[j] == '+' || t[j] == '-')) ++j;
    // The exponent counts only if a digit follows: "1e3" gives 1000, but "2em" stops before the e
    // and gives 2.
    if (j < t.size() && isDigit(t[j])) {
      while (j < t.size() && isDigit(t[j])) ++j;
      i = j;
    }
  }
  double value = 0;
  auto [ptr, ec] = std::from_chars(t.data() + start, t.data() + i, value);
  if (ec == std::errc::result_out_of_range) {
    // strtod needs a terminated string, which a view does not promise.
    std::string copy(t.substr(start, i - start));
    value = std::strtod(copy.c_str(), nullptr);  // inf or 0 with the right sign
  } else if (ec != std::errc()) {
    return 0;
  }
  return negative ? -value : value;
}

// The first character after whitespace, a sign and leading zeros decides: "yes", "T" and "007" are
// true; "no", "0" and "" are false.
bool scanBool(std::string_view t) {
  size_t i = skipSpace(t);
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  while (i < t.size() && t[i] == '0') ++i;
  if (i >= t.size()) return false;
  char c = t[i];
  return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

std::string formatReal(double d) {
  if (std::isnan(d)) return "nan";
  if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
  // Whole numbers below 1e15 in magnitude fit int64_t exactly and print without point or exponent:
  // 3.0 gives "3". The rest use the shortest text that reads back as the same double, so 0.1 gives
  // "0.1".
  if (d == std::trunc(d) && std::fabs(d) < 1e15) {
    return std::to_string(static_cast<int64_t>(d));
  }
  char buf[64];
  auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, d);
  if (ec != std::errc()) {
    std::snprintf(buf, sizeof buf, "%.17g", d);
    return buf;
  }
  // to_chars writes no terminator, so the end pointer sets the length.
  return std::string(buf, ptr);
}

// ---- Dictionary ----

Dictionary::Dictionary(const Dictionary& other) = default;
Dictionary& Dictionary::operator=(const Dictionary& other) = default;

ptrdiff_t Dictionary::indexOf(std::string_view key) const {
  // The index is trusted only when it covers every entry; otherwise the linear search below still
  // gives the right answer.
  if (entries_.size() > kIndexThreshold && index_.size() == entries_.size()) {
    auto it = index_.find(key);
    return it == index_.end() ? -1 : static_cast<ptrdiff_t>(it->second);
  }
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].first == key) return static_cast<ptrdiff_t>(i);
  }
  return -1;
}

// Refills the index from entries_. At 32 entries or fewer it is left empty, as indexOf does not
// consult it there.
void Dictionary::rebuildIndex() const {
  index_.clear();
  if (entries_.size() <= kIndexThreshold) return;
  index_.reserve(entries_.size());
  for (size_t i = 0; i < entries_.size(); ++i) index_.emplace(entries_[i].first, i);
}

// The pointer leads into entries_, so adding or removing a key may invalidate it.
const Value* Dictionary::find(std::string_view key) const {
  ptrdiff_t i = indexOf(key);
  return i < 0 ? nullptr : &entries_[static_cast<size_t>(i)].second;
}

Value* Dictionary::find(std::string_view key) {
  ptrdiff_t i = indexOf(key);
  return i < 0 ? nullptr : &entries_[static_cast<size_t>(i)].second;
}

// Replacing the value of an existing key keeps its place in the order; a new key goes to the end.
void Dictionary::set(std::string key, Value value) {
  ptrdiff_t i = indexOf(key);
  if (i >= 0) {
    entries_[static_cast<size_t>(i)].second = std::move(value);
    return;
  }
  entries_.emplace_back(std::move(key), std::move(value));
  // The 33rd entry crosses the threshold, so all entries are indexed at once. From the 34th on,
  // only the new one needs adding.
  if (entries_.size() == kIndexThreshold + 1) {
    rebuildIndex();
  } else if (entries_.size() > kIndexThreshold + 1) {
    index_.emplace(entries_.back().first, entries_.size() - 1);
  }
}

bool Dictionary::remove(std::string_view key) {
  ptrdiff_t i = indexOf(key);
  if (i < 0) return false;
  entries_.erase(entries_.begin() + i);
  // Erasing shifts every later entry down by one, which makes their indexed positions wrong, so
  // the index is built anew.
  rebuildIndex();
  return true;
}

void Dictionary::clear() {
  entries_.clear();
  index_.clear();
}

std::vector<std::string> Dictionary::keys() const {
  std::vector<std::string> out;
  out.reserve(entries_.size());
  for (const auto& e : entries_) out.push_back(e.first);
  return out;
}

// ---- Value ----

const Value& Value::nullValue() {
  static const Value kNull;
  return kNull;
}

Value Value::data(const void* bytes, size_t size) {
  const auto* p = static_cast<const uint8_t*>(bytes);
  return Value(Bytes(p, p + size));
}

Value Value::array(std::initializer_list<Value> items) { return Value(Array(items)); }

// Goes through Dictionary::set, so a repeated key keeps its first place and its last value. Null
// values are stored here, whereas Value::set treats them as a removal.
Value Value::dict(std::initializer_list<std::pair<std::string, Value>> entries) {
  Dictionary d;
  d.reserve(entries.size());
  for (const auto& [k, v] : entries) d.set(k, v);
  return Value(std::move(d));
}

int64_t Value::integerValue() const {
  switch (type()) {
    case Type::Bool: return std::get<bool>(v_) ? 1 : 0;
    case Type::Integer: return std::get<int64_t>(v_);
    // The fraction is cut off toward zero: 2.9 gives 2 and -2.9 gives -2.
    case Type::Real: return clampToInt64(std::get<double>(v_));
    case Type::String: return scanInteger(std::get<std::string>(v_));
    default: return 0;
  }
}

int Value::intValue() const {
  // Reals are clamped straight to the int range; the other kinds are narrowed from integerValue().
  if (type() == Type::Real) {
    double d = std::get<double>(v_);
    if (std::isnan(d)) return 0;
    if (d >= 2147483647.0) return INT_MAX;
    if (d <= -2147483648.0) return INT_MIN;
    return static_cast<int>(d);
  }
  return clampToInt(integerValue());
}

double Value::doubleValue() const {
  switch (type()) {
    case Type::Bool: return std::get<bool>(v_) ? 1.0 : 0.0;
    // Integers beyond 2^53 in magnitude may be rounded here.
    case Type::Integer: return static_cast<double>(std::get<int64_t>(v_));
    case Type::Real: return std::get<double>(v_);
    case Type::String: return scanDouble(std::get<std::string>(v_));
    default: return 0;
  }
}

bool Value::boolValue() const {
  switch (type()) {
    case Type::Bool: return std::get<bool>(v_);
    case Type::Integer: return std::get<int64_t>(v_) != 0;
    case Type::Real: {
      double d = std::get<double>(v_);
      return d != 0 && !std::isnan(d);
    }
    // Texts follow scanBool, not their numeric value: the text "0.5" is false, because the point
    // follows the skipped zero, while the real 0.5 is true.
    case Type::String: return scanBool(std::get<std::string>(v_));
    default: return false;
  }
}

std::string Value::stringValue() const {
  switch (type()) {
    case Type::Bool: return std::get<bool>(v_) ? "1" : "0";
    case Type::Integer: return std::to_string(std::get<int64_t>(v_));
    case Type::Real: return formatReal(std::get<double>(v_));
    case Type::String: return std::get<std::string>(v_);
    default: return {};
  }
}

const std::string& Value::string() const {
  if (auto* s = std::get_if<std::string>(&v_)) return *s;
  return kEmptyString;
}

const Bytes& Value::bytes() const {
  if (auto* p = std::get_if<std::shared_ptr<const Bytes>>(&v_)) return **p;
  return kEmptyBytes;
}

Date Value::dateValue() const {
  if (auto* d = std::get_if<Date>(&v_)) return *d;
  return Date{};
}

const Value::Array& Value::arrayItems() const {
  if (auto* p = std::get_if<std::shared_ptr<Array>>(&v_)) return **p;
  return kEmptyArray;
}

const Dictionary& Value::dictionaryItems() const {
  if (auto* p = std::get_if<std::shared_ptr<Dictionary>>(&v_)) return **p;
  return kEmptyDictionary;
}

// Gives the shared storage itself, so edits made through the pointer appear in every Value holding
// this array. No copy is made on write.
Value::Array* Value::mutableArray() {
  if (auto* p = std::get_if<std::shared_ptr<Array>>(&v_)) return p->get();
  return nullptr;
}

Dictionary* Value::mutableDictionary() {
  if (auto* p = std::get_if<std::shared_ptr<Dictionary>>(&v_)) return p->get();
  return nullptr;
}

// Unlike mutableArray, the result shares ownership and keeps the array alive after this Value is
// gone.
std::shared_ptr<Value::Array> Value::sharedArray() const {
  if (auto* p = std::get_if<std::shared_ptr<Array>>(&v_)) return *p;
  return nullptr;
}

std::shared_ptr<Dictionary> Value::sharedDictionary() const {
  if (auto* p = std::get_if<std::shared_ptr<Dictionary>>(&v_)) return *p;
  return nullptr;
}

// A missing key and a value that is not a dictionary both answer null. contains() tells a missing
// key from a stored null.
const Value& Value::get(std::string_view key) const {
  if (auto* p = std::get_if<std::shared_ptr<Dictionary>>(&v_)) {
    if (const Value* v = (*p)->find(key)) return *v;
  }
  return nullValue();
}

const Value& Value::at(size_t index) const {
  if (auto* p = std::get_if<std::shared_ptr<Array>>(&v_)) {
    if (index < (*p)->size()) return (**p)[index];
  }
  return nullValue();
}

bool Value::contains(std::string_view key) const {
  if (auto* p = std::get_if<std::shared_ptr<Dictionary>>(&v_)) return (*p)->contains(key);
  return false;
}

std::vector<std::string> Value::keys() const { return dictionaryItems().keys(); }

size_t Value::count() const {
  if (auto* p = std::get_if<std::shared_ptr<Array>>(&v_)) return (*p)->size();
  if (auto* p = std::get_if<std::shared_ptr<Dictionary>>(&v_)) return (*p)->size();
  return 0;
}

bool Value::set(std::string key, Value value) {
  // A null value turns into a dictionary on first use, so nested data can be built without
  // creating the container first. Any other kind is left alone and answers false.
  if (isNull()) v_ = std::make_shared<Dictionary>();
  Dictionary* d = mutableDictionary();
  if (!d) return false;
  if (value.isNull()) {
    d->remove(key);
  } else {
    d->set(std::move(key), std::move(value));
  }
  return true;
}

bool Value::remove(std::string_view key) {
  Dictionary* d = mutableDictionary();
  return d && d->remove(key);
}

bool Value::append(Value value) {
  if (isNull()) v_ = std::make_shared<Array>();
  Array* a = mutableArray();
  if (!a) return false;
  a->push_back(std::move(value));
  return true;
}

bool Value::insert(size_t index, Value value) {
  if (isNull()) v_ = std::make_shared<Array>();
  Array* a = mutableArray();
  // An index equal to the size is allowed and appends.
  if (!a || index > a->size()) return false;
  a->insert(a->begin() + static_cast<ptrdiff_t>(index), std::move(value));
  return true;
}

bool Value::removeAt(size_t index) {
  Array* a = mutableArray();
  if (!a || index >= a->size()) return false;
  a->erase(a->begin() + static_cast<ptrdiff_t>(index));
  return true;
}

void Value::removeAll() {
  // Clears the shared storage in place, so other Values holding the same container become empty
  // too.
  if (Array* a = mutableArray()) a->clear();
  if (Dictionary* d = mutableDictionary()) d->clear();
}

// Rebuilds arrays and dictionaries at every depth, so no mutable storage is shared with the
// source. Data bytes remain shared, which is harmless because they are held as const. The
// recursion expects containers that do not contain themselves.
Value Value::copy() const {
  if (auto* p = std::get_if<std::shared_ptr<Array>>(&v_)) {
    Array out;
    out.reserve((*p)->size());
    for (const Value& e : **p) out.push_back(e.copy());
    return Value(std::move(out));
  }
  if (auto* p = std::get_if<std::shared_ptr<Dictionary>>(&v_)) {
    Dictionary out;
    out.reserve((*p)->size());
    for (const auto& [k, e] : **p) out.set(k, e.copy());
    return Value(std::move(out));
  }
  return *this;
}

std::string Value::description() const {
  std::string out;
  describeInto(out, 0, false);
  return out;
}

// Appends to one growing string; level is the depth for indentation, four spaces each. nested is
// true for anything inside a container, where texts are quoted to keep their ends visible. At the
// top level a text is written as it is.
void Value::describeInto(std::string& out, int level, bool nested) const {
  switch (type()) {
    case Type::Null: out.append("(null)"); return;
    case Type::NullObject: out.append("<null>"); return;
    case Type::Bool:
    case Type::Integer:
    case Type::Real: out.append(stringValue()); return;
    case Type::String:
      if (nested) {
        appendQuoted(out, string());
      } else {
        out.append(string());
      }
      return;
    case Type::Data: {
      static const char kHex[] = "0123456789abcdef";
      const Bytes& b = bytes();
      out.push_back('<');
      for (size_t i = 0; i < b.size(); ++i) {
        // A space goes before every fifth byte, so the bytes 1 to 5 print as <01020304 05>.
        if (i > 0 && i % 4 == 0) out.push_back(' ');
        out.push_back(kHex[b[i] >> 4]);
        out.push_back(kHex[b[i] & 15]);
      }
      out.push_back('>');
      return;
    }
    case Type::Date: {
      // Rounds down rather than toward zero, so that half a second before the epoch prints as
      // 23:59:59 of the previous day and not as midnight.
      double s = std::floor(dateValue().epochSeconds);
      time_t t = static_cast<time_t>(s);
      struct tm tm {};
      gmtime_r(&t, &tm);
      char buf[64];
      std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S +0000", &tm);
      out.append(buf);
      return;
    }
    case Type::Array: {
      const Array& a = arrayItems();
      out.append("(\n");
      for (size_t i = 0; i < a.size(); ++i) {
        indent(out, level + 1);
        a[i].describeInto(out, level + 1, true);
        // Commas separate array items, with none after the last, while every dictionary entry
        // below ends in a semicolon.
        if (i + 1 < a.size()) out.push_back(',');
        out.push_back('\n');
      }
      indent(out, level);
      out.push_back(')');
      return;
    }
    case Type::Dictionary: {
      out.append("{\n");
      for (const auto& [k, v] : dictionaryItems()) {
        indent(out, level + 1);
        appendQuoted(out, k);
        out.append(" = ");
        v.describeInto(out, level + 1, true);
        out.append(";\n");
      }
      indent(out, level);
      out.push_back('}');
      return;
    }
  }
}

std::ostream& operator<<(std::ostream& os, const Value& v) { return os << v.description(); }

bool operator==(const Value& a, const Value& b) {
  using T = Value::Type;
  if (a.isNumber() && b.isNumber()) {
    // Numbers compare by value across kinds, so integer 1 equals real 1.0. Two non-real numbers
    // are compared as integers, since large ones that differ could round to the same double.
    if (a.isReal() || b.isReal()) return a.doubleValue() == b.doubleValue();
    return a.integerValue() == b.integerValue();
  }
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case T::Null:
    case T::NullObject: return true;
    case T::String: return a.string() == b.string();
    case T::Data: return a.bytes() == b.bytes();
    case T::Date: return a.dateValue() == b.dateValue();
    case T::Array: {
      const auto& x = a.arrayItems();
      const auto& y = b.arrayItems();
      // Shared storage counts as equal without a walk, even if it holds a NaN, which does not
      // equal itself when compared.
      if (&x == &y) return true;
      if (x.size() != y.size()) return false;
      for (size_t i = 0; i < x.size(); ++i) {
        if (!(x[i] == y[i])) return false;
      }
      return true;
    }
    case T::Dictionary: {
      const auto& x = a.dictionaryItems();
      const auto& y = b.dictionaryItems();
      if (&x == &y) return true;
      if (x.size() != y.size()) return false;
      // Order does not matter. Keys are unique and the sizes match, so finding each key of x in y
      // is enough; y cannot hold an extra one.
      for (const auto& [k, v] : x) {
        const Value* other = y.find(k);
        if (!other || !(v == *other)) return false;
      }
      return true;
    }
    default: return false;
  }
}

}  // namespace platform::foundation
