/*
 * Builds style files and resource packs in memory, and moves bytes to and from disk. The record
 * functions each pair a kind number with bytes in that kind's layout, and StyleFileBuilder::Build
 * sorts the records by kind, whatever their order in the list. Offsets are written as zeros first
 * and set once the part they point to has its place.
 */
#include "tests/support/map_style_files.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fqtest {

namespace {

// Low byte first: 0x1234 becomes 34 12. U32 and SetU32 keep the same order.
void U16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void U32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// Overwrites in place, so the buffer must already reach at + 4.
void SetU32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
// Writes a zero-terminated name into a fixed field.
void Field(Bytes& b, size_t at, const std::string& s, size_t width) {
  // The closing zero comes from this fill, not from the copy, which stops at width - 1: a field of
  // 10 keeps 9 characters.
  if (b.size() < at + width) b.resize(at + width, 0);
  for (size_t i = 0; i < s.size() && i + 1 < width; ++i) b[at + i] = static_cast<uint8_t>(s[i]);
}

}  // namespace

// The name takes bytes 3 to 26. The last resize decides the length: a size of 28 cuts off extra, a
// size above 32 adds zeros.
StyleFileBuilder::Record StyleFileBuilder::Image(uint16_t key, const std::string& name, uint8_t type, uint8_t flag,
                                                 uint32_t extra, int size) {
  Bytes b;
  U16(b, key);
  b.push_back(type);
  Field(b, 3, name, 24);
  b.resize(32, 0);
  b[27] = flag;
  SetU32(b, 28, extra);
  b.resize(static_cast<size_t>(size), 0);
  return {0, b};
}

// color2 goes before color, the reverse of the parameters. The resize to 37 must come before the
// type bytes are set, since the first texture field ends at 25.
StyleFileBuilder::Record StyleFileBuilder::Line(uint16_t key, uint32_t color, uint32_t color2, const uint8_t bs[5],
                                                const std::string& texture, uint8_t textureType,
                                                const std::string& texture2, uint8_t texture2Type) {
  Bytes b;
  U16(b, key);
  U32(b, color2);
  U32(b, color);
  for (int i = 0; i < 5; ++i) b.push_back(bs[i]);
  Field(b, 15, texture, 10);
  b.resize(37, 0);
  b[25] = textureType;
  Field(b, 26, texture2, 10);
  b[36] = texture2Type;
  return {1, b};
}

// The fields take 11 bytes; size pads or cuts the record from there.
StyleFileBuilder::Record StyleFileBuilder::Area(uint16_t key, uint32_t fill, uint8_t byte, uint32_t word, int size) {
  Bytes b;
  U16(b, key);
  U32(b, fill);
  b.push_back(byte);
  U32(b, word);
  b.resize(static_cast<size_t>(size), 0);
  return {2, b};
}

// Two zero bytes after scale100 put outline at 8, and the record is 20 bytes long.
StyleFileBuilder::Record StyleFileBuilder::Building(uint16_t key, uint16_t minHeight, uint16_t scale100,
                                                    uint32_t outline, uint32_t roof, uint32_t wall) {
  Bytes b;
  U16(b, key);
  U16(b, minHeight);
  U16(b, scale100);
  b.push_back(0);
  b.push_back(0);
  U32(b, outline);
  U32(b, roof);
  U32(b, wall);
  return {3, b};
}

StyleFileBuilder::Record StyleFileBuilder::Text(uint16_t key, uint32_t text, uint32_t halo, uint32_t back,
                                                uint8_t fontSize, uint8_t haloWidth) {
  Bytes b;
  U16(b, key);
  U32(b, text);
  U32(b, halo);
  U32(b, back);
  b.push_back(fontSize);
  b.push_back(0);
  b.push_back(0);
  b.push_back(haloWidth);
  return {4, b};
}

// Starts like Image, but the 32-bit value sits at 27, where Image has its flag, which makes 31
// bytes.
StyleFileBuilder::Record StyleFileBuilder::ColoredImage(uint16_t key, const std::string& name, uint32_t value,
                                                        uint8_t type) {
  Bytes b;
  U16(b, key);
  b.push_back(type);
  Field(b, 3, name, 24);
  b.resize(31, 0);
  SetU32(b, 27, value);
  return {5, b};
}

// The variant count is at 72 and the offsets start at 73, so with two variants the first one
// begins at 81.
Bytes StyleFileBuilder::Build() const {
  Bytes out(64, 0);
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(header >> (8 * i)));
  out.push_back(static_cast<uint8_t>(variants.size()));
  size_t offsets = out.size();
  out.resize(out.size() + 4 * variants.size(), 0);
  std::vector<size_t> entryFields;
  for (size_t v = 0; v < variants.size(); ++v) {
    SetU32(out, offsets + 4 * v, static_cast<uint32_t>(out.size()));
    const Variant& var = variants[v];
    for (uint8_t c : var.rgba) out.push_back(c);
    out.push_back(static_cast<uint8_t>(var.levels.size()));
    // Remembers where this variant's placeholder is; all of them later get the same position, that
    // of the kind table after the last variant.
    entryFields.push_back(out.size());
    U32(out, 0);
    for (const auto& level : var.levels) {
      // groups by the number of keys
      size_t groups = 0;
      // Group g holds the entries with g + 1 keys. Key counts of 1, 3 and 3 give three groups with
      // counts 1, 0 and 2. An entry without keys falls in no group and is not written.
      for (const auto& e : level) groups = std::max(groups, e.second.size());
      out.push_back(static_cast<uint8_t>(groups));
      for (size_t g = 0; g < groups; ++g) {
        uint16_t n = 0;
        for (const auto& e : level) n += e.second.size() == g + 1 ? 1 : 0;
        U16(out, n);
      }
      // Follows the order of the counts above, so a reader can tell from them how many keys each
      // entry has.
      for (size_t g = 0; g < groups; ++g)
        for (const auto& e : level) {
          if (e.second.size() != g + 1) continue;
          U16(out, e.first);
          for (uint16_t k : e.second) U16(out, k);
        }
    }
  }
  uint32_t entries = static_cast<uint32_t>(out.size());
  for (size_t at : entryFields) SetU32(out, at, entries);
  out.push_back(static_cast<uint8_t>(kinds));
  // A kind without records still declares a size of 2 unless recordSize sets another.
  std::vector<uint8_t> sizes(static_cast<size_t>(kinds), 2);
  std::vector<uint16_t> counts(static_cast<size_t>(kinds), 0);
  for (const Record& r : records) {
    if (r.kind >= kinds) continue;
    ++counts[static_cast<size_t>(r.kind)];
    sizes[static_cast<size_t>(r.kind)] =
        std::max<uint8_t>(sizes[static_cast<size_t>(r.kind)], static_cast<uint8_t>(r.bytes.size()));
  }
  // A nonzero size given here wins over the longest record, even when it is smaller.
  for (const auto& s : recordSize)
    if (s.first < kinds && s.second) sizes[static_cast<size_t>(s.first)] = s.second;
  for (int k = 0; k < kinds; ++k) {
    U16(out, counts[static_cast<size_t>(k)]);
    out.push_back(sizes[static_cast<size_t>(k)]);
  }
  for (int k = 0; k < kinds; ++k)
    for (const Record& r : records) {
      if (r.kind != k) continue;
      Bytes b = r.bytes;
      // Brings each record to its kind's one size: with records of 20 and 24 bytes, the shorter
      // gets four zeros.
      b.resize(sizes[static_cast<size_t>(k)], 0);
      out.insert(out.end(), b.begin(), b.end());
    }
  return out;
}

// Positions count from the first entry's data, not from the start of the pack: entries of 10 and 5
// bytes get 0 and 10.
std::string ResPackBuilder::Index() const {
  std::string s = "{\"ua\":" + std::to_string(ua) + ",\"files\":[";
  uint32_t pos = 0;
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (i) s += ",";
    s += "{\"n\":\"" + entries_[i].first + "\",\"p\":" + std::to_string(pos) +
         ",\"l\":" + std::to_string(entries_[i].second.size()) + "}";
    pos += static_cast<uint32_t>(entries_[i].second.size());
  }
  return s + "]}";
}

Bytes ResPackBuilder::Build() const { return BuildWithIndex(Index()); }

// Takes the index text as given, so it need not agree with the entries. The tag is cut or
// zero-filled to 2 bytes, the index length is at 10, the index starts at 46 and the data follows
// it directly.
Bytes ResPackBuilder::BuildWithIndex(const std::string& index) const {
  Bytes out(tag.begin(), tag.end());
  out.resize(2, 0);
  U32(out, version);
  U32(out, compat);
  U32(out, static_cast<uint32_t>(index.size()));
  out.resize(46, 0);
  out.insert(out.end(), index.begin(), index.end());
  for (const auto& e : entries_) out.insert(out.end(), e.second.begin(), e.second.end());
  return out;
}

// Replaces an existing file, and throws when the path cannot be opened.
void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) throw std::runtime_error("cannot write " + path);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened gives empty bytes, just as an empty file does.
Bytes ReadFileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

}  // namespace fqtest
