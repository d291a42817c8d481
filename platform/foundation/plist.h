// Property lists (XML and binary) <-> Value, on libplist.
//
// Kinds: dictionaries (text keys, order kept), arrays, texts, integers
// (signed 64-bit), reals, booleans, data and dates map one to one. A plist
// UID reads as an integer. The null value and the null object have no plist
// form: writing a value that holds one fails, as does a text (or key) that
// holds a NUL character or is not valid UTF-8; reading such a text is an
// error (the plist is damaged).
//
// Integers read as signed 64-bit values, and an unsigned one above
// INT64_MAX (2^64 - 1 written by another writer) as the number it is (a real,
// as Value holds such numbers).
//
// Dates are stored as the plist's seconds since 2001-01-01 UTC with
// microseconds in binary plists; XML plists keep whole seconds (the fraction
// is dropped when written). Dates of the years 1 to 9999 are read and
// written; outside 1933 to 2069 the fraction is dropped when written.
//
// All functions are thread-safe.
#pragma once

#include <cstdint>
#include <string>

#include "platform/foundation/value.h"

namespace platform::foundation {

enum class PlistFormat { Xml, Binary };

struct PlistResult {
  Value value;
  std::string error;  // empty on success
  PlistFormat format = PlistFormat::Xml;
  bool ok() const { return error.empty(); }
};

// Reads a plist in either format (told apart by the "bplist00" header).
PlistResult parsePlist(const void* data, size_t size);
inline PlistResult parsePlist(const Bytes& data) { return parsePlist(data.data(), data.size()); }
// Reads a file. A missing file is an error whose text starts with "missing";
// a folder, an unreadable file or one larger than kMaxPlistFileBytes is an
// error too.
constexpr uint64_t kMaxPlistFileBytes = 128ull << 20;
PlistResult readPlistFile(const std::string& path);

// Encodes value. On failure answers empty bytes and stores the reason in
// *error (when given).
Bytes writePlist(const Value& value, PlistFormat format, std::string* error = nullptr);

// Writes the plist of value to path atomically: a temporary file in the same
// folder, flushed to disk, then renamed over path. On failure path is left as
// it was and the reason is stored in *error. The file gets `mode`.
bool writePlistFile(const std::string& path, const Value& value, PlistFormat format,
                    std::string* error = nullptr, unsigned mode = 0644);

// Writes bytes to path atomically (as writePlistFile). The file gets `mode`.
bool writeFileAtomically(const std::string& path, const Bytes& bytes, std::string* error = nullptr,
                         unsigned mode = 0644);

// Moves a file that could not be read out of the way, to
// "<path>.corrupt-<UTC time YYYYmmdd-HHMMSS>" (with "-N" added when taken),
// and answers the new path, or "" when it could not be moved.
std::string setAsideCorruptFile(const std::string& path);

}  // namespace platform::foundation
