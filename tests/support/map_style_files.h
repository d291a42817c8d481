// Writes the map's style files (".sty": header value, variant heads, level
// records of style ids and entry keys, the entry section of kinds 0 to 5)
// and resource packs ("RS" header, JSON index, entries) byte by byte, for
// the style engine tests and the project's default styles. Knows nothing of
// the readers.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/map_unit_builder.h"

namespace fqtest {

class StyleFileBuilder {
 public:
  struct Variant {
    uint8_t rgba[4] = {0, 0, 0, 255};
    // One map per level: style id -> entry keys (1 or more).
    std::vector<std::map<uint16_t, std::vector<uint16_t>>> levels;
  };
  // A record of kind 0..5 (or beyond, for descriptor counts above 6): the
  // entry key followed by the kind's fields; `size` pads or cuts the record.
  struct Record {
    int kind = 0;
    Bytes bytes;  // the whole record, key included
  };

  uint64_t header = 0;
  std::vector<Variant> variants;
  std::vector<Record> records;
  // Record size per kind (0: the largest record of the kind).
  std::map<int, uint8_t> recordSize;
  // Number of kind descriptors written (at least one past the largest kind used).
  int kinds = 6;

  Bytes Build() const;

  // Record bodies of each kind (key first).
  static Record Image(uint16_t key, const std::string& name, uint8_t type = 0, uint8_t flag = 0, uint32_t extra = 0,
                      int size = 32);
  static Record Line(uint16_t key, uint32_t color, uint32_t color2, const uint8_t b[5], const std::string& texture,
                     uint8_t textureType = 0, const std::string& texture2 = "", uint8_t texture2Type = 2);
  static Record Area(uint16_t key, uint32_t fill, uint8_t byte = 0, uint32_t word = 0, int size = 11);
  static Record Building(uint16_t key, uint16_t minHeight, uint16_t scale100, uint32_t outline, uint32_t roof,
                         uint32_t wall);
  static Record Text(uint16_t key, uint32_t text, uint32_t halo, uint32_t back, uint8_t fontSize, uint8_t haloWidth);
  static Record ColoredImage(uint16_t key, const std::string& name, uint32_t value, uint8_t type = 0);
};

class ResPackBuilder {
 public:
  uint32_t version = 1;
  uint32_t compat = 7;
  int ua = 0;
  std::string tag = "RS";
  void Add(const std::string& name, const Bytes& bytes) { entries_.emplace_back(name, bytes); }
  // The index as written (for damaged packs, replace it).
  std::string Index() const;
  Bytes Build() const;
  Bytes BuildWithIndex(const std::string& index) const;

 private:
  std::vector<std::pair<std::string, Bytes>> entries_;
};

void WriteFile(const std::string& path, const Bytes& bytes);
Bytes ReadFileBytes(const std::string& path);

}  // namespace fqtest
