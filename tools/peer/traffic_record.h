// The traffic service's unit records as the map engine reads them: a
// 44-byte head (versions, status bits, receive time, the unit's bound, kind
// 2, part lengths, validity, region stamps), the status part (a value per
// road piece, `bits` each, packed from the high bits) and the geometry part
// (blocks of style groups of road pieces, polylines of 16-bit unit
// coordinates). Pure functions; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace fqpeer::traffic {

struct Point {
  uint16_t x = 0, y = 0;
};
// A group: its style and road pieces.
struct Group {
  uint32_t style = 0;
  std::vector<std::vector<Point>> pieces;
};
using Block = std::vector<Group>;

std::string Geometry(const std::vector<Block>& blocks);
// Status values of each block's pieces (in group order), `bits` per value.
std::string Status(const std::vector<std::vector<int>>& values, int bits);

struct Record {
  uint32_t geometryVersion = 7;
  uint16_t bits = 2;
  uint32_t statusVersion = 9;
  uint32_t receiveTime = 0;
  int32_t left = 0, bottom = 0, right = 8192, top = 8192;  // the unit's bound in map units
  int16_t validity = 300;
  std::vector<std::pair<int16_t, uint32_t>> regions;  // region key, stamp
  std::string status, geometry;                        // empty: the part is missing

  std::string Bytes() const;
};

}  // namespace fqpeer::traffic
