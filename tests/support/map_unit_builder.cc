/*
 * Builds map unit bytes in two stages: free functions encode single records, and MapUnitBuilder
 * gathers them in layers and sets until Build lays them out. Multi-byte fields go through PutU16
 * and PutU32, low byte first. Build gives every set block and record its offset before it writes,
 * so label pieces can point at records later in the unit. SetBlockAt and RecordAt therefore answer
 * 0 until Build has run, and old positions after further additions.
 */
#include "tests/support/map_unit_builder.h"

#include <png.h>

#include <stdexcept>

namespace fqtest {

void PutU16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

void PutU32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Overwrites bytes already written, so later offsets stay as they are; at() throws
// std::out_of_range when the field runs past the end.
void PatchU16(Bytes& b, size_t at, uint16_t v) {
  b.at(at) = static_cast<uint8_t>(v);
  b.at(at + 1) = static_cast<uint8_t>(v >> 8);
}

void PatchU32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
}

Bytes Utf16(const std::u16string& text) {
  Bytes b;
  for (char16_t c : text) PutU16(b, static_cast<uint16_t>(c));
  return b;
}

namespace {

void WriteToBytes(png_structp png, png_bytep data, size_t n) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}

// Carries the colour of the one-colour PngBytes into its callback: a capturing lambda would not
// convert to the plain function pointer the other overload takes.
uint32_t g_fill = 0;

}  // namespace

Bytes PngBytes(int w, int h, uint32_t (*rgba)(int x, int y)) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // A libpng error jumps back to this point with a nonzero value; the structs are freed and the
  // failure goes on as an exception.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("png write failed");
  }
  png_set_write_fn(png, &out, WriteToBytes, nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8, PNG_COLOR_TYPE_RGBA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<uint8_t> row(static_cast<size_t>(w) * 4);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint32_t p = rgba(x, y);
      // Highest byte first: 0x11223344 becomes red 0x11, green 0x22, blue 0x33, alpha 0x44.
      for (int c = 0; c < 4; ++c) row[static_cast<size_t>(x) * 4 + c] = static_cast<uint8_t>(p >> (24 - 8 * c));
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

Bytes PngBytes(int w, int h, uint32_t rgba) {
  g_fill = rgba;
  return PngBytes(w, h, [](int, int) { return g_fill; });
}

// No point count is stored: each point takes 4 bytes after the mask, so three points make a record
// of 13 bytes.
Bytes LineRecord(uint8_t mask, const std::vector<UPoint>& points) {
  Bytes b{mask};
  for (auto p : points) {
    PutU16(b, p.x);
    PutU16(b, p.y);
  }
  return b;
}

Bytes Line3DRecord(uint8_t mask, const std::vector<UPoint3>& points) {
  Bytes b{mask};
  for (auto p : points) {
    PutU16(b, p.x);
    PutU16(b, p.y);
    PutU16(b, p.z);
  }
  return b;
}

Bytes AreaRecord(uint8_t mask, const std::vector<UPoint>& points) { return LineRecord(mask, points); }

Bytes ExtrudedAreaRecord(uint16_t height, uint8_t mask, const std::vector<UPoint>& points) {
  Bytes b;
  PutU16(b, height);
  Bytes area = AreaRecord(mask, points);
  b.insert(b.end(), area.begin(), area.end());
  return b;
}

Bytes ImageRecord(uint8_t mask, uint16_t value1, uint16_t value2, const Bytes& png, uint8_t lowBits) {
  Bytes b{mask};
  PutU16(b, value1);
  PutU16(b, value2);
  // The shift leaves 28 bits for the length: 100 PNG bytes with lowBits 3 give 100 * 16 + 3 =
  // 1603.
  PutU32(b, static_cast<uint32_t>(png.size()) << 4 | (lowBits & 0xF));
  b.insert(b.end(), png.begin(), png.end());
  return b;
}

// The fixed fields take 20 bytes and the text fills the rest with no length of its own, so a
// record of 26 bytes holds three UTF-16 units.
Bytes PointLabelRecord(uint8_t mask, int32_t x, int32_t y, uint32_t keyA, uint32_t keyB, uint16_t rank,
                       uint8_t priorities, const std::u16string& text) {
  Bytes b{mask};
  PutU32(b, static_cast<uint32_t>(x));
  PutU32(b, static_cast<uint32_t>(y));
  PutU32(b, keyA);
  PutU32(b, keyB);
  PutU16(b, rank);
  b.push_back(priorities);
  Bytes t = Utf16(text);
  b.insert(b.end(), t.begin(), t.end());
  return b;
}

int MapUnitBuilder::AddLayer(int8_t type) {
  layers_.push_back({type, {}});
  return static_cast<int>(layers_.size()) - 1;
}

int MapUnitBuilder::AddSet(int layer, uint32_t style) {
  auto& sets = layers_.at(static_cast<size_t>(layer)).sets;
  sets.push_back({style, {}});
  return static_cast<int>(sets.size()) - 1;
}

int MapUnitBuilder::AddRecord(int layer, int set, const Bytes& record) {
  auto& recs = layers_.at(static_cast<size_t>(layer)).sets.at(static_cast<size_t>(set)).records;
  Record r;
  r.bytes = record;
  recs.push_back(r);
  return static_cast<int>(recs.size()) - 1;
}

int MapUnitBuilder::AddLineLabel(int layer, int set, uint8_t mask, uint16_t info, const std::u16string& text,
                                 const std::vector<PieceRef>& pieces) {
  auto& recs = layers_.at(static_cast<size_t>(layer)).sets.at(static_cast<size_t>(set)).records;
  Record r;
  r.isLabel = true;
  // The text is encoded now because Size() counts its bytes; the pieces stay references until
  // Build, so they may name records not yet added.
  r.label = {mask, info, Utf16(text), pieces};
  recs.push_back(r);
  return static_cast<int>(recs.size()) - 1;
}

uint32_t MapUnitBuilder::SetBlockAt(int layer, int set) const {
  return layers_.at(static_cast<size_t>(layer)).sets.at(static_cast<size_t>(set)).at;
}

uint32_t MapUnitBuilder::RecordAt(int layer, int set, int record) const {
  return layers_.at(static_cast<size_t>(layer)).sets.at(static_cast<size_t>(set)).records.at(static_cast<size_t>(record)).at;
}

uint16_t MapUnitBuilder::RecordSize(int layer, int set, int record) const {
  return static_cast<uint16_t>(
      layers_.at(static_cast<size_t>(layer)).sets.at(static_cast<size_t>(set)).records.at(static_cast<size_t>(record)).Size());
}

Bytes MapUnitBuilder::Build() {
  size_t setCount = 0;
  for (const auto& l : layers_) setCount += l.sets.size();
  // One byte of layer count, then 3 bytes a layer. With one layer, one set and one 5-byte record,
  // the set table starts at 4, the set block at 12 and the record at 16, and the unit is 21 bytes
  // long.
  setTableAt_ = static_cast<uint32_t>(1 + 3 * layers_.size());
  // Place every block and record first, so that piece tables can name them.
  uint32_t pos = setTableAt_ + static_cast<uint32_t>(8 * setCount);
  for (auto& l : layers_) {
    for (auto& s : l.sets) {
      s.at = pos;
      pos += static_cast<uint32_t>(2 + 2 * s.records.size());
      for (auto& r : s.records) {
        r.at = pos;
        pos += static_cast<uint32_t>(r.Size());
      }
    }
  }
  // From here on the bytes must follow the order and sizes used for placing, since nothing
  // compares the offsets with b.size(). The count has one byte, which holds at most 255 layers.
  Bytes b{static_cast<uint8_t>(layers_.size())};
  for (const auto& l : layers_) {
    PutU16(b, static_cast<uint16_t>(l.sets.size()));
    b.push_back(static_cast<uint8_t>(l.type));
  }
  for (const auto& l : layers_)
    for (const auto& s : l.sets) {
      PutU32(b, s.style);
      PutU32(b, s.at);
    }
  for (const auto& l : layers_) {
    for (const auto& s : l.sets) {
      PutU16(b, static_cast<uint16_t>(s.records.size()));
      for (const auto& r : s.records) PutU16(b, static_cast<uint16_t>(r.Size()));
      for (const auto& r : s.records) {
        if (!r.isLabel) {
          b.insert(b.end(), r.bytes.begin(), r.bytes.end());
          continue;
        }
        // The label's fields add up to the 4 + text + 6 * pieces of Size(); a change to one needs
        // the same change in the other.
        b.push_back(r.label.mask);
        PutU16(b, r.label.info);
        b.push_back(static_cast<uint8_t>(r.label.pieces.size()));
        b.insert(b.end(), r.label.text.begin(), r.label.text.end());
        for (const auto& p : r.label.pieces) {
          if (p.layer < 0) {
            PutU32(b, p.offset);
            PutU16(b, p.size);
          } else {
            PutU32(b, RecordAt(p.layer, p.set, p.record));
            PutU16(b, RecordSize(p.layer, p.set, p.record));
          }
        }
      }
    }
  }
  return b;
}

}  // namespace fqtest
