/*
 * Reads and writes property lists through libplist, converting between its node trees and Value
 * trees, and stores them in files. Reading screens the raw bytes for texts the library cannot hand
 * out, parses them and converts the nodes recursively; writing converts first and then serialises.
 * Some dates and integers go through the library's XML text where its getters and setters fall
 * short. Files are replaced through a temporary file and a rename, and a damaged file can be
 * renamed out of the way.
 */
#include "platform/foundation/plist.h"

#include <fcntl.h>
#include <plist/plist.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <random>
#include <string_view>
#include <vector>

#include "platform/foundation/files.h"
#include "platform/foundation/text.h"

namespace platform::foundation {

namespace {

// Seconds between 1970-01-01 and 2001-01-01, the plist epoch.
constexpr double kPlistEpoch = 978307200.0;
// Used by both toValue and fromValue, so a tree the writer accepts is not too deep for the reader.
// The root is level 0.
constexpr int kMaxDepth = 512;

// plist_free releases a node with all its children, so only roots belong in a PlistPtr. Nodes
// taken out of a parent are borrowed.
struct PlistFree {
  void operator()(plist_t p) const { plist_free(p); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

// Texts a plist can hold unchanged: UTF-8 without NUL characters (the
// library cuts them at a NUL, writes an unreadable file, or aborts when it
// hands one out). Answers what is wrong with t, or nullptr.
const char* textFault(std::string_view t) {
  if (t.find('\0') != std::string_view::npos) return "a NUL character";
  if (!text::isValidUtf8(t)) return "bytes that are not UTF-8";
  return nullptr;
}

// Copies by length and not up to the first NUL, so that textFault can see a NUL inside. A null
// pointer gives an empty text.
bool readText(const char* s, uint64_t length, std::string& out, std::string& error) {
  out.assign(s ? s : "", s ? static_cast<size_t>(length) : 0);
  if (const char* fault = textFault(out)) {
    error = std::string("plist holds a text with ") + fault;
    return false;
  }
  return true;
}

// The bytes 01 02 give 1 * 256 + 2 = 258. The caller makes sure that n bytes are readable and that
// n is at most 8, beyond which the top bytes would be shifted out.
uint64_t readBigEndian(const uint8_t* p, size_t n) {
  uint64_t v = 0;
  for (size_t i = 0; i < n; ++i) v = v << 8 | p[i];
  return v;
}

// libplist keeps a binary text holding a 0 byte (ASCII) or U+0000 (UTF-16)
// but aborts when asked for it, keys included: such texts are found in the
// object table before the library parses. Objects must not overlap (no
// writer makes them so), which keeps the scan linear in the file size.
bool checkBinaryTexts(const uint8_t* p, size_t size, std::string& error) {
  // Set in advance so that the plain early returns report corruption. It is cleared only when the
  // scan reaches its end.
  error = "binary plist is corrupt";
  // The smallest size that has room for the 8-byte header and the 32-byte trailer.
  if (size < 8 + 32) return false;
  const size_t tableEnd = size - 32;
  const uint8_t* trailer = p + tableEnd;
  // In the trailer, byte 6 is the width of an offset, bytes 8 to 15 the object count and bytes 24
  // to 31 the position of the offset table.
  const size_t offsetSize = trailer[6];
  const uint64_t count = readBigEndian(trailer + 8, 8);
  const uint64_t table = readBigEndian(trailer + 24, 8);
  // Dividing the space avoids the overflow that count * offsetSize could have: 100 bytes of table
  // with 2-byte offsets allow 50 objects. It also ties the size of the vector below to the size of
  // the input.
  if (offsetSize < 1 || offsetSize > 8 || table < 8 || table > tableEnd ||
      count > (tableEnd - table) / offsetSize) {
    return false;
  }
  std::vector<uint64_t> offsets(static_cast<size_t>(count));
  for (size_t i = 0; i < offsets.size(); ++i) {
    offsets[i] = readBigEndian(p + table + i * offsetSize, offsetSize);
    if (offsets[i] < 8 || offsets[i] >= tableEnd) return false;
  }
  // In sorted order the next offset marks where the current object must end. Duplicates have to
  // go, or an object listed twice would seem to have no room at all.
  std::sort(offsets.begin(), offsets.end());
  offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
  for (size_t i = 0; i < offsets.size(); ++i) {
    size_t pos = static_cast<size_t>(offsets[i]);
    const unsigned kind = p[pos] >> 4;
    if (kind != 0x5 && kind != 0x6) continue;  // ASCII or UTF-16 text
    uint64_t n = p[pos] & 0xF;
    ++pos;
    // A 20-character ASCII text starts 5F 10 14: the low nibble 15 announces a length object, 10
    // is an integer of 2^0 = 1 byte, and 14 is 20. Exponents above 3 would mean more than 8 bytes
    // and are refused.
    if (n == 0xF) {  // the length follows as an integer object
      if (pos >= tableEnd || p[pos] >> 4 != 0x1 || (p[pos] & 0xF) > 3) return false;
      size_t width = size_t{1} << (p[pos] & 0xF);
      if (width > tableEnd - pos - 1) return false;
      n = readBigEndian(p + pos + 1, width);
      pos += 1 + width;
    }
    const size_t unit = kind == 0x6 ? 2 : 1;
    const size_t end = i + 1 < offsets.size() ? static_cast<size_t>(offsets[i + 1]) : tableEnd;
    // n counts characters or UTF-16 units, so the room is divided by the unit size. This keeps the
    // loop below within the object.
    if (pos > end || n > (end - pos) / unit) return false;
    for (size_t j = 0; j < n; ++j) {
      const uint8_t* c = p + pos + j * unit;
      // A UTF-16 unit is zero only when both its bytes are. The letter A is 00 41 and passes.
      if (c[0] == 0 && (unit == 1 || c[1] == 0)) {
        error = "plist holds a text with a NUL character";
        return false;
      }
    }
  }
  error.clear();
  return true;
}

// The node in libplist's own XML form. Its text of a date keeps every year
// and of an integer its sign, both of which the library's getters lose.
std::string nodeXml(plist_t node) {
  char* xml = nullptr;
  uint32_t n = 0;
  plist_to_xml(node, &xml, &n);
  std::string s(xml ? xml : "", xml ? n : 0);
  std::free(xml);
  return s;
}

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
  // January and February count as the last months of the year before, which puts a leap day at the
  // very end of the counted year.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Days since 1 March. The -3 wraps in unsigned arithmetic and comes out right. For 2001-01-01, y
  // is 2000, era 5 and yoe 0; the month index is 10, so doy is 1532 / 5 + 1 - 1 = 306. The result
  // is 5 * 146097 + 306 - 719468 = 11323 days, and times 86400 that is kPlistEpoch.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The inverse of daysFromCivil. Day 11323 becomes z = 730791, era 5, doe 306, yoe 0 and doy 306;
// mp is 1532 / 153 = 10, which gives day 1, month 1 and, after the January correction, year 2001.
void civilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes the leap days out first, so that dividing by 365 does not run into the next year at the
  // end of a cycle.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
}

// Whole seconds since 1970 of the "<date>YYYY-MM-DDTHH:MM:SSZ</date>" in
// xml; none when it holds none.
std::optional<int64_t> xmlDateSeconds(const std::string& xml) {
  const size_t at = xml.find("<date>");
  if (at == std::string::npos) return std::nullopt;
  long long y = 0;
  unsigned mo = 0, d = 0, h = 0, mi = 0, sec = 0;
  if (std::sscanf(xml.c_str() + at + 6, "%lld-%u-%uT%u:%u:%u", &y, &mo, &d, &h, &mi, &sec) != 6) return std::nullopt;
  // A second of 60 is let through, as in a leap second, and counts into the next minute.
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || sec > 60) return std::nullopt;
  return daysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + sec;
}

// A date node for seconds since 1970 beyond the library's 32-bit setter,
// made from its XML text (whole seconds).
plist_t dateFromXml(double epochSeconds) {
  const double whole = std::floor(epochSeconds);
  // Phrased as a negation so that NaN is refused too. The bounds keep the cast to int64_t defined.
  if (!(whole > -1e15 && whole < 1e15)) return nullptr;
  const int64_t t = static_cast<int64_t>(whole);
  int64_t days = t / 86400, rest = t % 86400;
  // Division cuts toward zero, so -1 second gives day 0 and rest -1. The correction makes it day
  // -1 and rest 86399, which is 23:59:59 on the day before.
  if (rest < 0) {
    rest += 86400;
    days -= 1;
  }
  int64_t y = 0;
  unsigned m = 0, d = 0;
  civilFromDays(days, y, m, d);
  // The text form has four digits for the year.
  if (y < 1 || y > 9999) return nullptr;
  char xml[160];
  std::snprintf(xml, sizeof xml,
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><date>%04lld-%02u-%02uT%02lld:%02lld:%02lldZ"
                "</date></plist>",
                static_cast<long long>(y), m, d, static_cast<long long>(rest / 3600),
                static_cast<long long>(rest / 60 % 60), static_cast<long long>(rest % 60));
  plist_t node = nullptr;
  plist_from_xml(xml, static_cast<uint32_t>(std::strlen(xml)), &node);
  if (node && plist_get_node_type(node) != PLIST_DATE) {
    plist_free(node);
    return nullptr;
  }
  return node;
}

// Converts a borrowed node into a Value of its own, so the tree can be freed afterwards. out is
// set only on success.
bool toValue(plist_t node, int depth, Value& out, std::string& error) {
  if (depth > kMaxDepth) {
    error = "plist nesting deeper than " + std::to_string(kMaxDepth) + " levels";
    return false;
  }
  switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
      uint8_t b = 0;
      plist_get_bool_val(node, &b);
      out = Value(b != 0);
      return true;
    }
    case PLIST_UINT: {
      uint64_t u = 0;
      plist_get_uint_val(node, &u);
      // Above INT64_MAX the same bits are either a negative integer or an
      // unsigned one; the node's XML text tells them apart.
      if (u > static_cast<uint64_t>(INT64_MAX) && nodeXml(node).find("<integer>-") == std::string::npos) {
        out = Value(u);
        return true;
      }
      out = Value(static_cast<int64_t>(u));  // stored two's complement
      return true;
    }
    case PLIST_UID: {
      uint64_t u = 0;
      plist_get_uid_val(node, &u);
      out = Value(u);
      return true;
    }
    case PLIST_REAL: {
      double d = 0;
      plist_get_real_val(node, &d);
      out = Value(d);
      return true;
    }
    case PLIST_STRING: {
      uint64_t length = 0;
      const char* s = plist_get_string_ptr(node, &length);
      std::string t;
      if (!readText(s, length, t, error)) return false;
      out = Value(std::move(t));
      return true;
    }
    case PLIST_DATA: {
      char* d = nullptr;
      uint64_t n = 0;
      plist_get_data_val(node, &d, &n);
      out = Value::data(d, d ? static_cast<size_t>(n) : 0);
      // The getter hands over an allocated buffer, which is ours to free.
      std::free(d);
      return true;
    }
    case PLIST_DATE: {
      int32_t sec = 0, usec = 0;
      plist_get_date_val(node, &sec, &usec);
      // The getter cuts the seconds since 2001 toward zero and answers the
      // fraction's size: before 2001 the fraction counts backwards. It
      // answers INT32_MIN for seconds it cannot hold (before 1933, after
      // 2069); the whole seconds then come from the node's text, cut the
      // same way.
      double whole = sec;
      if (sec == INT32_MIN) {
        std::optional<int64_t> text = xmlDateSeconds(nodeXml(node));
        if (!text) {
          error = "plist holds a date that cannot be read";
          return false;
        }
        whole = static_cast<double>(*text) - kPlistEpoch;
      }
      out = Value::date(kPlistEpoch + whole + (whole < 0 ? -usec : usec) / 1e6);
      return true;
    }
    case PLIST_ARRAY: {
      uint32_t n = plist_array_get_size(node);
      Value::Array items;
      items.reserve(n);
      for (uint32_t i = 0; i < n; ++i) {
        Value item;
        if (!toValue(plist_array_get_item(node, i), depth + 1, item, error)) return false;
        items.push_back(std::move(item));
      }
      out = Value(std::move(items));
      return true;
    }
    case PLIST_DICT: {
      Dictionary d;
      plist_dict_iter it = nullptr;
      plist_dict_new_iter(node, &it);
      // The loop is left by break and not by return, so that the iterator is freed on failure as
      // well.
      bool ok = true;
      while (it) {
        char* key = nullptr;
        plist_t item = nullptr;
        // Keys holding a NUL were refused before parsing (XML and binary).
        plist_dict_next_item(node, it, &key, &item);
        std::string k;
        bool read = readText(key, key ? std::strlen(key) : 0, k, error);
        std::free(key);
        // A null item marks the end of the dictionary. The key is already freed here, whichever
        // way the loop goes on.
        if (!item) break;
        if (!read) {
          ok = false;
          break;
        }
        Value v;
        if (!toValue(item, depth + 1, v, error)) {
          ok = false;
          break;
        }
        d.set(std::move(k), std::move(v));
      }
      std::free(it);
      if (!ok) return false;
      out = Value(std::move(d));
      return true;
    }
    default:
      error = "plist holds a node of an unknown kind";
      return false;
  }
}

bool checkText(const std::string& t, std::string& error) {
  if (const char* fault = textFault(t)) {
    error = std::string("a text with ") + fault + " has no plist form";
    return false;
  }
  return true;
}

// The caller owns the returned tree. nullptr means failure with error set, and one bad value
// anywhere fails the whole conversion, so nothing is dropped silently.
plist_t fromValue(const Value& v, int depth, std::string& error) {
  if (depth > kMaxDepth) {
    error = "value nesting too deep for a plist (a cycle?)";
    return nullptr;
  }
  using T = Value::Type;
  switch (v.type()) {
    // Keyed archives replace nulls with tagged dictionaries before they get here.
    case T::Null: error = "a null value has no plist form"; return nullptr;
    case T::NullObject: error = "the null object has no plist form"; return nullptr;
    case T::Bool: return plist_new_bool(v.boolValue() ? 1 : 0);
    case T::Integer: return plist_new_uint(static_cast<uint64_t>(v.integerValue()));
    case T::Real: return plist_new_real(v.doubleValue());
    case T::String:
      // The library gets a C string, which would end at the first NUL, so the check has to come
      // first.
      if (!checkText(v.string(), error)) return nullptr;
      return plist_new_string(v.string().c_str());
    case T::Data: {
      const Bytes& b = v.bytes();
      return plist_new_data(reinterpret_cast<const char*>(b.data()), b.size());
    }
    case T::Date: {
      double rel = v.dateValue().epochSeconds - kPlistEpoch;
      // Rounding down keeps the fraction positive: 1.5 seconds before 2001 is -2 seconds plus
      // 500000 microseconds.
      double sec = std::floor(rel);
      // INT32_MIN itself is left out because toValue takes it as the getter's sign for a date it
      // cannot hold. NaN fails the test too and ends in the range error.
      if (!(sec > INT32_MIN && sec <= INT32_MAX)) {
        // Beyond the library's 32-bit setter: whole seconds through XML.
        if (plist_t node = dateFromXml(v.dateValue().epochSeconds)) return node;
        error = "date outside the plist date range";
        return nullptr;
      }
      int32_t usec = static_cast<int32_t>(std::lround((rel - sec) * 1e6));
      // Rounding can fill a whole second: a fraction of 0.9999999 gives 1000000, which becomes 0
      // and one second more.
      if (usec >= 1000000) {
        usec -= 1000000;
        sec += 1;
      }
      return plist_new_date(static_cast<int32_t>(sec), usec);
    }
    case T::Array: {
      plist_t a = plist_new_array();
      for (const Value& item : v.arrayItems()) {
        plist_t p = fromValue(item, depth + 1, error);
        if (!p) {
          // Children already appended belong to the array, so this frees them as well.
          plist_free(a);
          return nullptr;
        }
        plist_array_append_item(a, p);
      }
      return a;
    }
    case T::Dictionary: {
      plist_t d = plist_new_dict();
      for (const auto& [k, item] : v.dictionaryItems()) {
        // The key is checked first, so a bad one leaves no child node to clean up.
        plist_t p = checkText(k, error) ? fromValue(item, depth + 1, error) : nullptr;
        if (!p) {
          plist_free(d);
          return nullptr;
        }
        plist_dict_set_item(d, k.c_str(), p);
      }
      return d;
    }
  }
  error = "unknown value";
  return nullptr;
}

std::string utcStamp() {
  time_t t = static_cast<time_t>(std::time(nullptr));
  struct tm tm {};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
  return buf;
}

}  // namespace

PlistResult parsePlist(const void* data, size_t size) {
  PlistResult r;
  const char* p = static_cast<const char*>(data);
  if (size == 0) {
    r.error = "plist is empty";
    return r;
  }
  // libplist takes the size as 32 bits, and a larger one would be cut by the casts below.
  if (size > UINT32_MAX) {
    r.error = "plist too large";
    return r;
  }
  // Only this signature selects the binary parser; all other input is tried as XML.
  bool binary = size >= 8 && std::memcmp(p, "bplist00", 8) == 0;
  r.format = binary ? PlistFormat::Binary : PlistFormat::Xml;
  if (binary && !checkBinaryTexts(reinterpret_cast<const uint8_t*>(p), size, r.error)) return r;
  // A NUL byte is never part of an XML document; libplist would keep it in
  // a text it then cannot hand out.
  if (!binary && std::memchr(p, 0, size)) {
    r.error = "XML plist holds a NUL byte";
    return r;
  }
  plist_t root = nullptr;
  if (binary) {
    plist_from_bin(p, static_cast<uint32_t>(size), &root);
  } else {
    plist_from_xml(p, static_cast<uint32_t>(size), &root);
  }
  // Takes ownership before the conversion, so each return below frees the tree.
  PlistPtr owner(root);
  if (!root) {
    r.error = binary ? "binary plist is corrupt" : "XML plist is corrupt";
    return r;
  }
  Value v;
  if (!toValue(root, 0, v, r.error)) return r;
  r.value = std::move(v);
  return r;
}

PlistResult readPlistFile(const std::string& path) {
  PlistResult r;
  std::string why;
  std::optional<std::string> bytes = FileManager::contentsAtPath(path, &why, kMaxPlistFileBytes);
  if (!bytes) {
    struct stat st;
    // lstat does not follow links, so a link to a missing target is reported with the reader's own
    // reason and not as a missing file.
    r.error = ::lstat(path.c_str(), &st) != 0 && errno == ENOENT ? "missing file " + path : why;
    return r;
  }
  r = parsePlist(bytes->data(), bytes->size());
  if (!r.ok()) r.error += " (" + path + ")";
  return r;
}

Bytes writePlist(const Value& value, PlistFormat format, std::string* error) {
  std::string why;
  PlistPtr root(fromValue(value, 0, why));
  if (!root) {
    if (error) *error = why;
    return {};
  }
  char* out = nullptr;
  uint32_t len = 0;
  Bytes bytes;
  if (format == PlistFormat::Binary) {
    plist_to_bin(root.get(), &out, &len);
    // The library's buffer is copied and then released by the function that matches the encoder.
    if (out) bytes.assign(out, out + len);
    plist_to_bin_free(out);
  } else {
    plist_to_xml(root.get(), &out, &len);
    if (out) bytes.assign(out, out + len);
    plist_to_xml_free(out);
  }
  // Callers take empty bytes as failure, so an encoder that yields nothing must not pass for
  // success.
  if (bytes.empty()) {
    if (error) *error = "plist encoder failed";
    return {};
  }
  if (error) error->clear();
  return bytes;
}

bool writeFileAtomically(const std::string& path, const Bytes& bytes, std::string* error,
                         unsigned mode) {
  // Reads errno, so it must run before another call changes it. The failure paths save and restore
  // errno around their clean-up for this reason.
  auto fail = [&](const std::string& what) {
    if (error) *error = what + " " + path + ": " + std::strerror(errno);
    return false;
  };
  std::random_device rd;
  // Placed beside the target because rename is atomic only within one file system.
  std::string tmp = path + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(rd());
  // O_EXCL refuses a name that already exists. The process umask still applies to mode, and the
  // result replaces the permissions of the old file.
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return fail("cannot create a temporary file for");
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      int saved = errno;
      ::close(fd);
      ::unlink(tmp.c_str());
      errno = saved;
      return fail("cannot write");
    }
    // write may take fewer bytes than asked, so the loop goes on from where it stopped.
    done += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    int saved = errno;
    ::unlink(tmp.c_str());
    errno = saved;
    return fail("cannot flush");
  }
  // Comes after the flush, so the name does not move to data still waiting to be written. Readers
  // see the old file or the new one, never a half-written one.
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    int saved = errno;
    ::unlink(tmp.c_str());
    errno = saved;
    return fail("cannot replace");
  }
  if (error) error->clear();
  return true;
}

bool writePlistFile(const std::string& path, const Value& value, PlistFormat format,
                    std::string* error, unsigned mode) {
  // The whole value is converted before the file system is touched, so a value without a plist
  // form leaves the old file in place.
  Bytes bytes = writePlist(value, format, error);
  if (bytes.empty()) return false;
  return writeFileAtomically(path, bytes, error, mode);
}

std::string setAsideCorruptFile(const std::string& path) {
  std::string base = path + ".corrupt-" + utcStamp();
  std::string target = base;
  struct stat st {};
  // rename would silently replace an existing file, so a free name is looked for first: the base
  // name, then -1, -2 and on to -1000. lstat also counts dangling links as taken.
  for (int i = 1; ::lstat(target.c_str(), &st) == 0; ++i) {
    if (i > 1000) return {};
    target = base + "-" + std::to_string(i);
  }
  // An empty answer means the file was not moved.
  if (::rename(path.c_str(), target.c_str()) != 0) return {};
  return target;
}

}  // namespace platform::foundation
