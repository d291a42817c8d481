/*
 * Turns JSON text into Value trees and writes such trees back as text. When reading, nlohmann's
 * event parser drives a builder that keeps the open containers on a stack, and a finished
 * container moves into its parent or becomes the root. A callback that returns false stops the
 * parse, and the builder's error text then explains why. When writing, a recursive walk appends to
 * one output string and stops at the first value that has no JSON form. Both directions limit
 * nesting, and no state outlives a call.
 */
#include "platform/foundation/json.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <vector>

namespace platform::foundation {

namespace {

using nlohmann::json;

// Builds Values straight from the parser's events (no intermediate tree).
class ValueBuilder {
 public:
  // The options are held by reference, so they must outlive the builder.
  explicit ValueBuilder(const JsonReadOptions& options) : options_(options) {}

  bool null() { return add(Value::nullObject()); }
  bool boolean(bool b) { return add(Value(b)); }
  // The parser sends negative integers here and the others to number_unsigned; an integer too
  // large for 64 bits arrives through number_float.
  bool number_integer(json::number_integer_t i) { return add(Value(static_cast<int64_t>(i))); }
  bool number_unsigned(json::number_unsigned_t u) { return add(Value(static_cast<uint64_t>(u))); }
  bool number_float(json::number_float_t d, const json::string_t&) { return add(Value(d)); }
  bool string(json::string_t& s) { return add(Value(std::move(s))); }
  bool binary(json::binary_t&) { return fail("binary values are not JSON"); }
  bool start_object(std::size_t) { return open(Value::dictionary()); }
  // The key waits in the slot of the innermost open object until its value is complete, which may
  // be many events later.
  bool key(json::string_t& k) {
    keys_.back() = std::move(k);
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(Value::array()); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) {
    std::string what = ex.what();
    // Drop the library's "[json.exception.parse_error.101] " tag.
    if (!what.empty() && what[0] == '[') {
      size_t close = what.find("] ");
      if (close != std::string::npos) what.erase(0, close + 2);
    }
    return fail("JSON " + what);
  }

  Value takeRoot() { return std::move(root_); }
  const std::string& error() const { return error_; }
  // Both parts matter: a root must have been placed and no container may still be open.
  bool done() const { return haveRoot_ && stack_.empty(); }

 private:
  // The first message wins, so a later failure can't hide the original cause.
  bool fail(std::string message) {
    if (error_.empty()) error_ = std::move(message);
    return false;
  }

  // The check comes before the push: with maxDepth 2, "[[]]" passes, while the third bracket of
  // "[[[" finds two open containers and fails. A maxDepth of 0 refuses every container but still
  // lets scalars through.
  bool open(Value container) {
    if (stack_.size() >= options_.maxDepth) {
      return fail("JSON nesting deeper than " + std::to_string(options_.maxDepth) + " levels");
    }
    stack_.push_back(std::move(container));
    keys_.emplace_back();
    return true;
  }

  // Both stacks must be popped before place() runs, because place() takes the top of the stack to
  // be the parent. For {"a":[1]}, closing the array uncovers the object and its waiting key "a".
  bool close() {
    Value done = std::move(stack_.back());
    stack_.pop_back();
    keys_.pop_back();
    return place(std::move(done), true);
  }

  bool add(Value v) { return place(std::move(v), false); }

  bool place(Value v, bool isContainer) {
    if (stack_.empty()) {
      // Only a scalar can be refused here; a container reaching an empty stack is the finished
      // outermost one.
      if (!isContainer && !options_.allowFragments) {
        return fail("JSON text is not an array or object");
      }
      root_ = std::move(v);
      haveRoot_ = true;
      return true;
    }
    Value& top = stack_.back();
    if (Value::Array* a = top.mutableArray()) {
      a->push_back(std::move(v));
    } else {
      top.mutableDictionary()->set(std::move(keys_.back()), std::move(v));
      // A moved-from string has unspecified contents, so the slot is cleared before the next key.
      keys_.back().clear();
    }
    return true;
  }

  const JsonReadOptions& options_;
  std::vector<Value> stack_;
  // Parallel to stack_, with one slot per open container. Slots of arrays stay empty but keep the
  // two the same height.
  std::vector<std::string> keys_;
  Value root_;
  // Needed because the root may itself be a null, so root_ alone can't show that a value arrived.
  bool haveRoot_ = false;
  std::string error_;
};

// Bounds the recursion of Writer::write. The root is level 0, so 1000 nested containers can be
// written and the next one fails, even if it is empty.
constexpr int kMaxWriteDepth = 1000;

// Length of a well-formed UTF-8 sequence starting at s[i], or 0.
size_t utf8SequenceLength(std::string_view s, size_t i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = byte(i);
  size_t n = s.size() - i;
  auto cont = [&](size_t k) { return k < s.size() && (byte(k) & 0xC0) == 0x80; };
  if (c >= 0xC2 && c <= 0xDF) return n >= 2 && cont(i + 1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (n < 3 || !cont(i + 1) || !cont(i + 2)) return 0;
    unsigned char c1 = byte(i + 1);
    if (c == 0xE0 && c1 < 0xA0) return 0;  // overlong
    if (c == 0xED && c1 >= 0xA0) return 0;  // surrogates
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (n < 4 || !cont(i + 1) || !cont(i + 2) || !cont(i + 3)) return 0;
    unsigned char c1 = byte(i + 1);
    // F0 followed by less than 90 is an overlong form of a code point below U+10000; F4 followed
    // by 90 or more would exceed U+10FFFF.
    if (c == 0xF0 && c1 < 0x90) return 0;
    if (c == 0xF4 && c1 >= 0x90) return 0;
    return 4;
  }
  return 0;
}

// Appends directly to the caller's string, so a failed write leaves partial text there; toJson
// drops it and answers an empty string.
class Writer {
 public:
  Writer(const JsonWriteOptions& o, std::string& out) : o_(o), out_(out) {}

  bool write(const Value& v, int level) {
    using T = Value::Type;
    switch (v.type()) {
      case T::Null:
      case T::NullObject: out_.append("null"); return true;
      case T::Bool: out_.append(v.boolValue() ? "true" : "false"); return true;
      case T::Integer: out_.append(std::to_string(v.integerValue())); return true;
      case T::Real: {
        double d = v.doubleValue();
        if (!std::isfinite(d)) return fail("a NaN or infinite number is not JSON");
        out_.append(formatReal(d));
        return true;
      }
      case T::String: appendJsonString(out_, v.string(), o_.escapeSlashes); return true;
      case T::Data: return fail("data is not JSON");
      case T::Date: return fail("a date is not JSON");
      case T::Array: {
        if (level >= kMaxWriteDepth) return fail("nesting too deep to write (a cycle?)");
        const auto& a = v.arrayItems();
        if (a.empty()) {
          out_.append("[]");
          return true;
        }
        out_.push_back('[');
        for (size_t i = 0; i < a.size(); ++i) {
          if (i) out_.push_back(',');
          newline(level + 1);
          if (!write(a[i], level + 1)) return false;
        }
        // The closing bracket goes back to the container's own level: [true] at level 0 gives "[",
        // then "true" indented by two spaces, then "]" unindented.
        newline(level);
        out_.push_back(']');
        return true;
      }
      case T::Dictionary: {
        if (level >= kMaxWriteDepth) return fail("nesting too deep to write (a cycle?)");
        const auto& d = v.dictionaryItems();
        if (d.empty()) {
          out_.append("{}");
          return true;
        }
        // Sorting pointers leaves the const dictionary in its own order and copies no entries.
        // They stay valid because nothing changes the dictionary during the walk.
        std::vector<const Dictionary::Entry*> entries;
        entries.reserve(d.size());
        for (const auto& e : d) entries.push_back(&e);
        if (o_.sortedKeys) {
          std::sort(entries.begin(), entries.end(),
                    [](const auto* a, const auto* b) { return a->first < b->first; });
        }
        out_.push_back('{');
        bool first = true;
        for (const auto* e : entries) {
          if (!first) out_.push_back(',');
          first = false;
          newline(level + 1);
          appendJsonString(out_, e->first, o_.escapeSlashes);
          out_.append(o_.pretty ? " : " : ":");
          if (!write(e->second, level + 1)) return false;
        }
        newline(level);
        out_.push_back('}');
        return true;
      }
    }
    return fail("unknown value");
  }

  const std::string& error() const { return error_; }

 private:
  void newline(int level) {
    if (!o_.pretty) return;
    out_.push_back('\n');
    out_.append(static_cast<size_t>(level) * 2, ' ');
  }
  bool fail(std::string m) {
    error_ = std::move(m);
    return false;
  }

  const JsonWriteOptions& o_;
  std::string& out_;
  std::string error_;
};

}  // namespace

JsonResult parseJson(std::string_view text, const JsonReadOptions& options) {
  JsonResult result;
  // A raw NUL byte is never valid JSON, but the parser would stop there and
  // accept what came before.
  if (size_t nul = text.find('\0'); nul != std::string_view::npos) {
    result.error = "JSON text holds a NUL byte at byte " + std::to_string(nul);
    return result;
  }
  ValueBuilder builder(options);
  bool ok = false;
  try {
    // The final true asks for strict parsing, so anything but white space after the first value is
    // an error.
    ok = json::sax_parse(text.begin(), text.end(), &builder, json::input_format_t::json, true);
  } catch (const std::exception& e) {
    result.error = std::string("JSON ") + e.what();
    return result;
  }
  // The builder's own message is preferred; the general text serves only when it recorded none.
  if (!ok || !builder.done()) {
    result.error = builder.error().empty() ? "JSON text is incomplete" : builder.error();
    return result;
  }
  result.value = builder.takeRoot();
  return result;
}

std::string toJson(const Value& value, const JsonWriteOptions& options, std::string* error) {
  std::string out;
  Writer w(options, out);
  if (!w.write(value, 0)) {
    if (error) *error = w.error();
    return {};
  }
  if (error) error->clear();
  return out;
}

// Plain bytes are copied in runs: s[run, i) is always text that can go out unchanged but hasn't
// yet. For a"b, the quote at 1 flushes "a", appends the escape and sets run to 2; the last flush
// writes "b". `s` must not view `out`, whose buffer may move as it grows.
void appendJsonString(std::string& out, std::string_view s, bool escapeSlashes) {
  static const char kHex[] = "0123456789abcdef";
  out.push_back('"');
  size_t run = 0;  // start of the pending run of plain bytes
  size_t i = 0;
  auto flush = [&](size_t upTo) {
    out.append(s.data() + run, upTo - run);
  };
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      size_t n = utf8SequenceLength(s, i);
      if (n == 0) {
        flush(i);
        out.append("\xEF\xBF\xBD");
        // Only one byte is skipped, so the scan resumes at the very next one: E2 82 41 yields two
        // replacement characters and then "A", and no valid character after a broken sequence is
        // lost.
        ++i;
        run = i;
      } else {
        // A well-formed sequence just extends the run and is copied with it.
        i += n;
      }
      continue;
    }
    const char* esc = nullptr;
    switch (c) {
      case '"': esc = "\\\""; break;
      case '\\': esc = "\\\\"; break;
      case '\b': esc = "\\b"; break;
      case '\f': esc = "\\f"; break;
      case '\n': esc = "\\n"; break;
      case '\r': esc = "\\r"; break;
      case '\t': esc = "\\t"; break;
      case '/':
        if (escapeSlashes) esc = "\\/";
        break;
      default: break;
    }
    if (esc) {
      flush(i);
      out.append(esc);
      run = ++i;
    } else if (c < 0x20) {
      flush(i);
      char u[7] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15], 0};
      out.append(u);
      run = ++i;
    } else {
      ++i;
    }
  }
  // Writes what follows the last escape, or the whole text when nothing needed one.
  flush(i);
  out.push_back('"');
}

}  // namespace platform::foundation
