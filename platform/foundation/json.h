// JSON text <-> Value, on nlohmann-json.
//
// Reading: any RFC 8259 JSON text (a bare number or text at top level is
// accepted unless allowFragments is false). Objects become dictionaries in
// the order of the text (a repeated key keeps its first position and its last
// value), null becomes the null object, integers that fit 64 bits become
// integers, other numbers reals. All containers are new and mutable. Input
// that is not JSON (truncated, bad escapes, ill-formed UTF-8, numbers beyond
// the double range, nesting deeper than maxDepth, trailing garbage) answers a
// null Value and an error text; it never throws or crashes.
//
// Writing: compact form has no white space at all. Pretty form (fixed):
//   {
//     "a" : 1,
//     "b" : [
//       true,
//       null
//     ],
//     "c" : {}
//   }
// two spaces per level, " : " between key and value, empty containers as {}
// and [], no newline at the end. Integral reals print without a fraction (3.0
// -> 3), other reals in the shortest form that reads back. Texts are written
// as UTF-8 (no \u escapes for non-ASCII); only '"', '\' and control characters
// are escaped (\b \f \n \r \t, others \u00XX); "/" is written as is unless
// escapeSlashes is set. Ill-formed UTF-8 in a text is written as U+FFFD.
// Data, dates, NaN and infinities are not JSON: the writer fails with an error.
// A null Value writes as null.
//
// All functions are thread-safe (they share no state).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/foundation/value.h"

namespace platform::foundation {

struct JsonReadOptions {
  size_t maxDepth = 512;
  bool allowFragments = true;
};

struct JsonWriteOptions {
  bool pretty = false;
  bool sortedKeys = false;
  bool escapeSlashes = false;
};

struct JsonResult {
  Value value;
  std::string error;  // empty on success
  bool ok() const { return error.empty(); }
};

// Parses text. On failure the value is null and error says what and where.
JsonResult parseJson(std::string_view text, const JsonReadOptions& options = {});
inline JsonResult parseJson(const Bytes& data, const JsonReadOptions& options = {}) {
  return parseJson(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()),
                   options);
}

// Writes value. On failure answers "" and stores the reason in *error (when
// given); on success clears *error.
std::string toJson(const Value& value, const JsonWriteOptions& options = {},
                   std::string* error = nullptr);
inline std::string toPrettyJson(const Value& value, std::string* error = nullptr) {
  JsonWriteOptions o;
  o.pretty = true;
  return toJson(value, o, error);
}

// Appends the JSON text form of s (with quotes) to out.
void appendJsonString(std::string& out, std::string_view s, bool escapeSlashes = false);

}  // namespace platform::foundation
