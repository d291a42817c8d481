// Writes the packed forms of map data units byte by byte: unit records
// (16-byte head, plain or zlib), unit request answers, and offline city
// files with their header, layer headers, four-level index and records.
// Knows nothing of the readers.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/map_unit_builder.h"

namespace fqtest {

// {stamp, format, U, C} and the unit bytes, zlib-packed when asked.
Bytes UnitRecord(const Bytes& unit, bool packed, uint32_t stamp = 0, uint32_t format = 1000);

// One record of a unit answer: size > 0 with its bytes, or -1 / -2 / 0.
struct AnswerRecord {
  int32_t size = 0;
  Bytes bytes;
  static AnswerRecord Of(const Bytes& b) { return {static_cast<int32_t>(b.size()), b}; }
  static AnswerRecord Code(int32_t s) { return {s, {}}; }
};
// i32 count, the index {i32 size, u32 0} and the records.
Bytes UnitAnswer(const std::vector<AnswerRecord>& records);

class CityFileBuilder {
 public:
  struct Layer {
    uint16_t dataLevel = 0;
    uint16_t levelCount = 0;
    int8_t grid[8] = {};
    uint32_t indexCount = 0;
  };

  uint32_t version = 1000;
  std::string magic = "KESTU";
  uint32_t cityId = 0;
  uint32_t packageVersion = 0;  // at 60
  // The covered area (at 112), also written as the package's bound at 96.
  int32_t left = 0, bottom = 0, right = 0, top = 0;
  uint16_t minLevel = 0, maxLevel = 0;
  size_t padTo = 0;  // zero bytes after the records up to this length

  // Answers the layer's index (entry 0 covers the highest levels).
  int AddLayer(const Layer& layer);
  // A unit record at (layer, i0..i3); an empty record writes parcel entry 0.
  void AddUnit(int layer, int i0, int i1, int i2, int i3, const Bytes& record);
  Bytes Build() const;

 private:
  std::vector<Layer> layers_;
  std::map<std::tuple<int, int, int, int, int>, Bytes> units_;
};

}  // namespace fqtest
