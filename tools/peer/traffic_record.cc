/*
 * Serialises traffic records byte by byte, low byte first whatever the machine's own order.
 * Geometry and Status each build a part that opens with an index of its blocks, and Record::Bytes
 * puts the head before them. The caller must pass both the same blocks and pieces in the same
 * order, since nothing in the bytes links a value to its piece but position.
 */
#include "tools/peer/traffic_record.h"

namespace fqpeer::traffic {

namespace {

void Put16(std::string& s, uint16_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>(v >> 8));
}
void Put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
}

// A count and the offsets of the parts from the start, then the parts.
std::string Indexed(const std::vector<std::string>& parts) {
  std::string out;
  Put16(out, static_cast<uint16_t>(parts.size()));
  // The first part follows the 2-byte count and the 4-byte offsets: parts of 10 and 6 bytes start
  // at 10 and 20.
  size_t at = 2 + 4 * parts.size();
  for (const std::string& p : parts) {
    Put32(out, static_cast<uint32_t>(at));
    at += p.size();
  }
  for (const std::string& p : parts) out += p;
  return out;
}

}  // namespace

std::string Geometry(const std::vector<Block>& blocks) {
  std::vector<std::string> parts;
  for (const Block& block : blocks) {
    std::string groups;
    std::vector<uint32_t> offsets;
    // Group offsets count from the block's own start, past its count and offset table; a single
    // group starts at 8.
    const size_t head = 4 + 4 * block.size();
    for (const Group& g : block) {
      offsets.push_back(static_cast<uint32_t>(head + groups.size()));
      Put32(groups, g.style);
      Put16(groups, static_cast<uint16_t>(g.pieces.size()));
      // Lengths are in bytes, 4 a point, and all precede the points. A 16-bit length holds at most
      // 16383 points.
      for (const auto& p : g.pieces) Put16(groups, static_cast<uint16_t>(4 * p.size()));
      for (const auto& p : g.pieces)
        for (const Point& pt : p) {
          Put16(groups, pt.x);
          Put16(groups, pt.y);
        }
    }
    std::string b;
    Put32(b, static_cast<uint32_t>(block.size()));
    for (uint32_t o : offsets) Put32(b, o);
    parts.push_back(b + groups);
  }
  return Indexed(parts);
}

std::string Status(const std::vector<std::vector<int>>& values, int bits) {
  std::vector<std::string> parts;
  const int per = 8 / bits;
  for (const auto& v : values) {
    std::string b;
    Put16(b, static_cast<uint16_t>(v.size()));
    for (size_t i = 0; i < v.size(); i += static_cast<size_t>(per)) {
      unsigned byte = 0;
      for (int k = 0; k < per; ++k)
        if (i + static_cast<size_t>(k) < v.size())
          byte |= static_cast<unsigned>(v[i + static_cast<size_t>(k)]) << (8 - bits * (k + 1));
      b.push_back(static_cast<char>(byte));
    }
    parts.push_back(b);
  }
  return Indexed(parts);
}

std::string Record::Bytes() const {
  std::string r;
  Put32(r, geometryVersion);
  // Must equal the width given to Status, which does not store it in its part.
  Put16(r, bits);
  Put32(r, statusVersion);
  Put32(r, receiveTime);
  Put32(r, static_cast<uint32_t>(left));
  Put32(r, static_cast<uint32_t>(bottom));
  Put32(r, static_cast<uint32_t>(right));
  Put32(r, static_cast<uint32_t>(top));
  Put16(r, 2);
  // A missing part is marked by all ones instead of length 0.
  Put32(r, status.empty() ? 0xFFFFFFFFu : static_cast<uint32_t>(status.size()));
  Put32(r, geometry.empty() ? 0xFFFFFFFFu : static_cast<uint32_t>(geometry.size()));
  Put16(r, static_cast<uint16_t>(validity));
  Put16(r, static_cast<uint16_t>(regions.size()));
  for (const auto& [key, stamp] : regions) {
    Put16(r, static_cast<uint16_t>(key));
    Put32(r, stamp);
    Put32(r, 0);
  }
  // The bodies follow in the order of their lengths above, status first.
  return r + status + geometry;
}

}  // namespace fqpeer::traffic
