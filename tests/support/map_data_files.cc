/*
 * Assembles byte vectors for single unit records, unit answers and whole city files. AddLayer
 * hands out the layer index that AddUnit then takes, and Build turns the collected layers and
 * units into one file. Build appends a table before it knows what its entries point to, so it
 * fills the table first and patches absolute file offsets in afterwards. It starts from a new
 * buffer on each call and leaves the collected units alone.
 */
#include "tests/support/map_data_files.h"

#include <zlib.h>

#include <cstring>
#include <set>

namespace fqtest {

// The head carries the plain size and then the packed size, where 0 marks bytes that are not
// packed. A plain unit of 100 bytes gives 100, 0 and 116 bytes in all.
Bytes UnitRecord(const Bytes& unit, bool packed, uint32_t stamp, uint32_t format) {
  Bytes data = unit;
  if (packed) {
    // compressBound is the worst case; compress2 sets n to the real length, and the second resize
    // drops the slack so that it is neither counted nor written.
    uLongf n = compressBound(unit.size());
    data.resize(n);
    compress2(data.data(), &n, unit.data(), unit.size(), 9);
    data.resize(n);
  }
  Bytes b;
  PutU32(b, stamp);
  PutU32(b, format);
  PutU32(b, static_cast<uint32_t>(unit.size()));
  PutU32(b, packed ? static_cast<uint32_t>(data.size()) : 0);
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

// The whole index precedes the records, so with 3 records the first bytes lie at 4 + 3 * 8 = 28. A
// code such as -1 is written as 0xFFFFFFFF and adds no bytes.
Bytes UnitAnswer(const std::vector<AnswerRecord>& records) {
  Bytes b;
  PutU32(b, static_cast<uint32_t>(records.size()));
  for (const auto& r : records) {
    PutU32(b, static_cast<uint32_t>(r.size));
    PutU32(b, 0);
  }
  for (const auto& r : records) b.insert(b.end(), r.bytes.begin(), r.bytes.end());
  return b;
}

int CityFileBuilder::AddLayer(const Layer& layer) {
  layers_.push_back(layer);
  return static_cast<int>(layers_.size()) - 1;
}

// The same five numbers given again replace the earlier record.
void CityFileBuilder::AddUnit(int layer, int i0, int i1, int i2, int i3, const Bytes& record) {
  units_[{layer, i0, i1, i2, i3}] = record;
}

Bytes CityFileBuilder::Build() const {
  Bytes f(256, 0);
  PatchU32(f, 52, cityId);
  PatchU32(f, 56, version);
  PatchU32(f, 60, packageVersion);
  PatchU32(f, 96, static_cast<uint32_t>(left));
  PatchU32(f, 100, static_cast<uint32_t>(bottom));
  PatchU32(f, 104, static_cast<uint32_t>(right));
  PatchU32(f, 108, static_cast<uint32_t>(top));
  // Copies 15 bytes at most, so byte 79 stays zero and ends the name.
  std::memcpy(f.data() + 64, magic.data(), std::min<size_t>(magic.size(), 15));
  PatchU32(f, 112, static_cast<uint32_t>(left));
  PatchU32(f, 116, static_cast<uint32_t>(bottom));
  PatchU32(f, 120, static_cast<uint32_t>(right));
  PatchU32(f, 124, static_cast<uint32_t>(top));
  PatchU16(f, 128, minLevel);
  PatchU16(f, 130, maxLevel);
  PatchU32(f, 132, static_cast<uint32_t>(layers_.size()));
  // Layer headers, then per layer its index and tables, then the records.
  std::vector<size_t> headerAt;
  // Fifteen 8-byte entries from 136 end at 256, exactly where the fixed header ends.
  for (size_t l = 0; l < layers_.size() && l < 15; ++l) {
    headerAt.push_back(f.size());
    PatchU32(f, 136 + 8 * l, static_cast<uint32_t>(f.size()));
    PatchU16(f, 140 + 8 * l, layers_[l].dataLevel);
    PatchU16(f, 142 + 8 * l, layers_[l].levelCount);
    f.resize(f.size() + 64, 0);
  }
  std::map<std::tuple<int, int, int, int, int>, size_t> entryAt;  // parcel entries to patch
  for (size_t l = 0; l < headerAt.size(); ++l) {
    const Layer& L = layers_[l];
    size_t h = headerAt[l];
    for (int i = 0; i < 8; ++i) f[h + static_cast<size_t>(i)] = static_cast<uint8_t>(L.grid[i]);
    PatchU32(f, h + 12, L.indexCount);
    PatchU32(f, h + 16, static_cast<uint32_t>(f.size()));
    size_t indexAt = f.size();
    f.resize(f.size() + 4 * L.indexCount, 0xFF);
    // Units with a common prefix share tables: (3, 1, 2, 0) and (3, 1, 2, 5) need one table per
    // level and differ only in their parcel entry.
    std::set<int> sets;
    std::set<std::tuple<int, int>> blocks;
    std::set<std::tuple<int, int, int>> parcels;
    for (const auto& [k, rec] : units_) {
      if (std::get<0>(k) != static_cast<int>(l)) continue;
      sets.insert(std::get<1>(k));
      blocks.insert({std::get<1>(k), std::get<2>(k)});
      parcels.insert({std::get<1>(k), std::get<2>(k), std::get<3>(k)});
    }
    // Answers an offset, not a pointer, because a later resize may move the buffer.
    auto table = [&f](size_t entries) {
      size_t at = f.size();
      f.resize(at + 4 * entries, 0xFF);
      return at;
    };
    std::map<int, size_t> setAt;
    std::map<std::tuple<int, int>, size_t> blockAt;
    for (int i0 : sets) {
      setAt[i0] = table(static_cast<size_t>(L.grid[2] * L.grid[3]));
      if (i0 >= 0 && static_cast<uint32_t>(i0) < L.indexCount) PatchU32(f, indexAt + 4 * static_cast<size_t>(i0), static_cast<uint32_t>(setAt[i0]));
    }
    for (auto [i0, i1] : blocks) {
      blockAt[{i0, i1}] = table(static_cast<size_t>(L.grid[4] * L.grid[5]));
      PatchU32(f, setAt[i0] + 4 * static_cast<size_t>(i1), static_cast<uint32_t>(blockAt[{i0, i1}]));
    }
    for (auto [i0, i1, i2] : parcels) {
      size_t at = table(static_cast<size_t>(L.grid[6] * L.grid[7]));
      PatchU32(f, blockAt[{i0, i1}] + 4 * static_cast<size_t>(i2), static_cast<uint32_t>(at));
      for (const auto& [k, rec] : units_)
        if (std::get<0>(k) == static_cast<int>(l) && std::get<1>(k) == i0 && std::get<2>(k) == i1 && std::get<3>(k) == i2)
          entryAt[k] = at + 4 * static_cast<size_t>(std::get<4>(k));
    }
  }
  for (const auto& [k, rec] : units_) {
    auto it = entryAt.find(k);
    if (it == entryAt.end()) continue;
    // Entry 0 stays distinct from the 0xFFFFFFFF of a unit that was never added.
    if (rec.empty()) {
      PatchU32(f, it->second, 0);
      continue;
    }
    PatchU32(f, it->second, static_cast<uint32_t>(f.size()));
    f.insert(f.end(), rec.begin(), rec.end());
  }
  if (f.size() < padTo) f.resize(padTo, 0);
  return f;
}

}  // namespace fqtest
