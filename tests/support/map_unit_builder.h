// Writes map data units byte by byte (little-endian): layer headers, the set
// table, set blocks with their size lists, and every record kind (lines, 3D
// lines, areas, extruded areas, images with real PNG bytes, point labels,
// line labels with piece tables naming records of the same unit). Knows
// nothing of the decoder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fqtest {

using Bytes = std::vector<uint8_t>;

void PutU16(Bytes& b, uint16_t v);
void PutU32(Bytes& b, uint32_t v);
void PatchU16(Bytes& b, size_t at, uint16_t v);
void PatchU32(Bytes& b, size_t at, uint32_t v);
// UTF-16LE code units of the text, no terminator.
Bytes Utf16(const std::u16string& text);

// An RGBA PNG (8 bits per sample) of w x h pixels, pixel (x, y) = rgba(x, y).
Bytes PngBytes(int w, int h, uint32_t (*rgba)(int x, int y));
// The same with every pixel 0xRRGGBBAA.
Bytes PngBytes(int w, int h, uint32_t rgba);

struct UPoint {
  uint16_t x, y;
};
struct UPoint3 {
  uint16_t x, y, z;
};

Bytes LineRecord(uint8_t mask, const std::vector<UPoint>& points);
Bytes Line3DRecord(uint8_t mask, const std::vector<UPoint3>& points);
Bytes AreaRecord(uint8_t mask, const std::vector<UPoint>& points);
Bytes ExtrudedAreaRecord(uint16_t height, uint8_t mask, const std::vector<UPoint>& points);
// info = PNG length << 4 | lowBits.
Bytes ImageRecord(uint8_t mask, uint16_t value1, uint16_t value2, const Bytes& png, uint8_t lowBits = 0);
// `priorities`: low nibble for low image quality, high nibble otherwise
// (bit 3 set: ranked, low 3 bits the priority).
Bytes PointLabelRecord(uint8_t mask, int32_t x, int32_t y, uint32_t keyA, uint32_t keyB, uint16_t rank,
                       uint8_t priorities, const std::u16string& text);

// A piece of a line label: a record of the unit (layer, set, record), or,
// with layer -1, a raw {offset, size} entry.
struct PieceRef {
  int layer = -1;
  int set = 0;
  int record = 0;
  uint32_t offset = 0;
  uint16_t size = 0;
};

class MapUnitBuilder {
 public:
  // Appends a layer of the type; answers its index. Its header count is the
  // number of sets added to it.
  int AddLayer(int8_t type);
  // Appends a set with the style to the layer; answers its index there.
  int AddSet(int layer, uint32_t style);
  // Appends a record to the set; answers its index there.
  int AddRecord(int layer, int set, const Bytes& record);
  // Appends a line-label record {mask, info, piece count, text, pieces}.
  int AddLineLabel(int layer, int set, uint8_t mask, uint16_t info, const std::u16string& text,
                   const std::vector<PieceRef>& pieces);

  // The unit's bytes; the positions below are those of the last Build.
  Bytes Build();
  uint32_t SetTableAt() const { return setTableAt_; }
  // Byte offset of the k-th entry of the set table (layer by layer).
  uint32_t SetEntryAt(int k) const { return setTableAt_ + 8 * static_cast<uint32_t>(k); }
  uint32_t SetBlockAt(int layer, int set) const;
  uint32_t RecordAt(int layer, int set, int record) const;
  uint16_t RecordSize(int layer, int set, int record) const;

 private:
  struct Label {
    uint8_t mask = 0;
    uint16_t info = 0;
    Bytes text;
    std::vector<PieceRef> pieces;
  };
  struct Record {
    Bytes bytes;
    bool isLabel = false;
    Label label;
    uint32_t at = 0;
    size_t Size() const { return isLabel ? 4 + label.text.size() + 6 * label.pieces.size() : bytes.size(); }
  };
  struct Set {
    uint32_t style = 0;
    std::vector<Record> records;
    uint32_t at = 0;
  };
  struct Layer {
    int8_t type = 0;
    std::vector<Set> sets;
  };
  std::vector<Layer> layers_;
  uint32_t setTableAt_ = 0;
};

}  // namespace fqtest
