// Traffic unit records, answer bodies and offline traffic packages written
// byte by byte, and a traffic data set on temporary folders with the peer's
// map tiles module.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "map/engine/dev/src/app/map/data/traffic/VIDDataset.h"
#include "tools/peer/traffic_record.h"
#include "tests/map/engine/app/map/data/imagery/tiles_fixture.h"

namespace fqtest {

// Low byte first, so 0x1234 is stored as 34 12. The shifts fix the byte order whatever machine
// runs the tests.
inline void Put16(std::string& s, uint16_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>(v >> 8));
}
inline void Put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
}
// Overwrites four bytes in place and never grows the string, so at + 3 must already be inside it.
// Tests use it to damage one field while every later offset stays where it was.
inline void Patch32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
}

// A group: its style and road pieces (polylines in tile coordinates).
struct TGroup {
  uint32_t style;
  std::vector<std::vector<UPoint>> pieces;
};
using TBlock = std::vector<TGroup>;

inline std::string Geometry(const std::vector<TBlock>& blocks) {
  std::vector<fqpeer::traffic::Block> out;
  for (const TBlock& block : blocks) {
    fqpeer::traffic::Block b;
    for (const TGroup& g : block) {
      fqpeer::traffic::Group group{g.style, {}};
      for (const auto& piece : g.pieces) {
        // The piece is added before its points are copied, so a piece without points still counts
        // as one. Status values are matched to pieces by position, and dropping an empty piece
        // would shift them.
        group.pieces.emplace_back();
        for (const UPoint& pt : piece) group.pieces.back().push_back({pt.x, pt.y});
      }
      b.push_back(std::move(group));
    }
    out.push_back(std::move(b));
  }
  return fqpeer::traffic::Geometry(out);
}

// Status values of each block's pieces, `bits` per value.
inline std::string Status(const std::vector<std::vector<int>>& values, int bits) {
  return fqpeer::traffic::Status(values, bits);
}

// Plain values of one unit record, to be changed before Bytes() is called. An empty status or
// geometry string gives a record without that part.
struct TRecord {
  uint32_t geometryVersion = 7;
  uint16_t bits = 2;
  uint32_t statusVersion = 9;
  uint32_t receiveTime = 0;
  // Left, top, right, bottom: the 8192-unit square at the origin. ReadStatus refuses a record
  // whose bound differs from that of the geometry already read.
  _kestu_vi::CVRect bound{0, 8192, 8192, 0};
  int16_t validity = 300;
  std::vector<std::pair<int16_t, uint32_t>> regions;
  std::string status, geometry;

  std::string Bytes() const {
    fqpeer::traffic::Record r;
    r.geometryVersion = geometryVersion;
    r.bits = bits;
    r.statusVersion = statusVersion;
    r.receiveTime = receiveTime;
    r.left = bound.left;
    r.bottom = bound.bottom;
    r.right = bound.right;
    r.top = bound.top;
    r.validity = validity;
    r.regions = regions;
    r.status = status;
    r.geometry = geometry;
    return r.Bytes();
  }
};

// One block, two groups (styles 10 and 20) of 3 and 2 pieces.
inline std::vector<TBlock> SampleRoads() {
  return {{{10, {{{1, 1}, {5, 5}}, {{2, 2}, {6, 6}, {9, 9}}, {{3, 3}, {7, 7}}}}, {20, {{{4, 4}, {8, 8}}, {}}}}};
}
// Takes one value per piece of SampleRoads, five in all and the empty piece included. They are
// packed in 2 bits, so each must be 0 to 3.
inline TRecord SampleRecord(std::vector<int> values = {1, 2, 3, 0, 1}) {
  TRecord r;
  r.geometry = Geometry(SampleRoads());
  r.status = Status({values}, 2);
  return r;
}

// The 152-byte header, the level table, the index and the records of an
// offline traffic package; the digest follows the package's rule.
struct TPackage {
  struct Level {
    uint16_t x0, y0, w, h;
  };
  std::string name = "city";
  int16_t fv = 12, gv = 1, firstLevel = 10;
  int32_t left = 0, bottom = 0, right = 1 << 20, top = 1 << 20;
  std::vector<Level> levels;
  std::vector<std::string> slots;  // record per slot; empty: none
  size_t pad = 0;                  // bytes appended to the body

  static std::string Digest(const std::string& file) {
    std::string body = file.substr(152);
    // A body over 614400 bytes (3 x 204800) is hashed by three samples: its start, the part from
    // one third on, and its end. For 900000 bytes these begin at 0, 300000 and 695200.
    std::string span = body.size() <= 614400 ? body
                                             : body.substr(0, 204800) + body.substr(body.size() / 3, 204800) +
                                                   file.substr(file.size() - 204800);
    return fqpeer::md5Hex(span);
  }
  std::string Bytes() const {
    std::string body;
    int32_t start = 0;
    for (const Level& l : levels) {
      Put16(body, l.x0);
      Put16(body, l.y0);
      Put16(body, l.w);
      Put16(body, l.h);
      // Byte offset of the level's first slot within the index, at 4 bytes a slot. A 2x3 level
      // followed by a 4x4 one gives 0 and 24.
      Put32(body, static_cast<uint32_t>(start));
      start += 4 * l.w * l.h;
    }
    size_t index = body.size();
    // The index is reserved full of zeros before any record is appended. Offsets count from the
    // start of the body, and the index lies ahead of the records, so 0 can only mean an empty
    // slot.
    body.resize(body.size() + 4 * slots.size());
    for (size_t i = 0; i < slots.size(); ++i) {
      if (slots[i].empty()) continue;
      Patch32(body, index + 4 * i, static_cast<uint32_t>(body.size()));
      body += slots[i];
    }
    body.append(pad, 'p');
    std::string head(152, '\0');
    head.replace(32, name.size(), name);
    auto at16 = [&](size_t at, int16_t v) {
      head[at] = static_cast<char>(v & 0xFF);
      head[at + 1] = static_cast<char>((v >> 8) & 0xFF);
    };
    at16(64, fv);
    at16(66, gv);
    at16(68, static_cast<int16_t>(levels.size()));
    at16(70, firstLevel);
    at16(72, static_cast<int16_t>(slots.size()));
    Patch32(head, 74, static_cast<uint32_t>(left));
    Patch32(head, 78, static_cast<uint32_t>(bottom));
    Patch32(head, 82, static_cast<uint32_t>(right));
    Patch32(head, 86, static_cast<uint32_t>(top));
    std::string file = head + body;
    // The digest covers only what follows the 152-byte header, so writing its 32 hex digits into
    // the header does not change it. It must come after all edits of the body.
    file.replace(120, 32, Digest(file));
    return file;
  }
};

class TrafficEnv : public TilesEnv {
 protected:
  // Built on first use, so a test can still change the configuration or folders before its first
  // call to Front() or Set().
  TrafficQueryFront& Front() {
    if (!front_) {
      front_ = std::make_unique<TrafficQueryFront>();
      EXPECT_EQ(1, front_->Init(cfg_.cv(), vmp_.cv(), tmp_.cv(), past_.cv(), &config_, &buf_, 10, 1, 2, 2000, -1));
    }
    return *front_;
  }
  CKVIDDataset& Set() { return Front().Dataset(); }
  void TearDown() override {
    // The front was given pointers to config_ and buf_ of the base fixture, so it must go before
    // the base is torn down.
    front_.reset();
    TilesEnv::TearDown();
  }
  std::unique_ptr<TrafficQueryFront> front_;
};

// Traffic units of the level in one row from the area's lower left.
inline std::vector<CKVDBID> TrafficUnits(int count, int level = 16) {
  // Width of a unit in map units, used as the step along the row: 8192 from level 16 up, 16384
  // below it.
  int side = level >= 16 ? 8192 : 16384;
  return RowUnits(EnumTrafficUnits, level, count, side);
}

inline std::string TrafficServerKey(const CKVDBID& id) {
  return std::to_string(id.m_nCol) + "_" + std::to_string(id.m_nRow) + "_" + std::to_string(id.m_cFirstLevel);
}

}  // namespace fqtest
