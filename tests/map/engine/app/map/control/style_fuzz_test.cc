// Seeded mutation loops, bounded, over the style file parser, the resource
// pack reader and merge, the overlay style files and old settings files.
#include <gtest/gtest.h>

#include <random>

#include "tests/map/engine/app/map/control/control_fixture.h"
#include "tests/map/engine/app/map/control/style_fuzz_body.h"

namespace fqtest {
namespace {

// Each seed is a pick byte for stylefuzz::One followed by a body built from well-formed parts, so
// that mutations can get past the first checks. There are six: one each for picks 0 to 3 and two
// for pick 4, JSON and binary.
std::vector<Bytes> Seeds() {
  std::vector<Bytes> seeds;
  StyleFileBuilder sty;
  StyleFileBuilder::Variant v;
  v.levels.resize(3);
  v.levels[0][11] = {1, 2};
  v.levels[2][12] = {3};
  sty.variants.push_back(v);
  sty.variants.push_back(v);
  uint8_t b[5] = {1, 4, 6, 0, 0};
  sty.records.push_back(StyleFileBuilder::Line(1, 1, 2, b, "road", 0, "x", 1));
  sty.records.push_back(StyleFileBuilder::Area(2, 3));
  sty.records.push_back(StyleFileBuilder::Text(3, 1, 2, 3, 12, 2));
  sty.records.push_back(StyleFileBuilder::Image(4, "icon"));
  sty.records.push_back(StyleFileBuilder::Building(5, 3, 150, 1, 2, 3));
  sty.records.push_back(StyleFileBuilder::ColoredImage(6, "arrow", 9));
  Bytes s = {0};
  Bytes file = sty.Build();
  s.insert(s.end(), file.begin(), file.end());
  seeds.push_back(s);
  ResPackBuilder pack;
  pack.Add("a.png", Png(0x102030FF));
  pack.Add("b", Bytes{1, 2, 3});
  Bytes p = {1};
  Bytes packBytes = pack.Build();
  p.insert(p.end(), packBytes.begin(), packBytes.end());
  seeds.push_back(p);
  ResPackBuilder down;
  down.version = 2;
  down.ua = 1;
  down.Add("b", Bytes{9});
  Bytes m = {2};
  Bytes downBytes = down.Build();
  m.insert(m.end(), packBytes.begin(), packBytes.end());
  m.insert(m.end(), downBytes.begin(), downBytes.end());
  seeds.push_back(m);
  std::string json = R"([{"id":1,"srcID":7,"width":8,"height":9,"r":1,"g":2,"b":3,"opacity":0.5,"src":"/i.png"}])";
  Bytes o = {3};
  o.insert(o.end(), json.begin(), json.end());
  seeds.push_back(o);
  std::string old = R"({"floataccuracy":100,"level":1500,"center":{"x":1,"y":2},"verno":"1","hand3d":1})";
  Bytes j = {4};
  j.insert(j.end(), old.begin(), old.end());
  seeds.push_back(j);
  // With the pick byte at index 0 the body is 316 bytes, and the two set bytes are at its offsets
  // 8 and 9.
  Bytes bin(317, 0);
  bin[0] = 4;
  bin[9] = 0xF2;
  bin[10] = 0x03;
  seeds.push_back(bin);
  return seeds;
}

// Six seeds with 150 rounds make 900 inputs. The generator's fixed seed repeats the same sequence
// on each run, so a failure can be reproduced. The loop asserts nothing itself; it fails by a
// crash or a sanitizer's report.
TEST(StyleFuzz, MutatedInputsNeverReadOutside) {
  RegisterControlParts();
  std::mt19937 rng(20261227);
  for (const Bytes& seed : Seeds()) {
    for (int i = 0; i < 150; ++i) {
      Bytes b = seed;
      int edits = 1 + static_cast<int>(rng() % 8);
      for (int e = 0; e < edits && b.size() > 1; ++e) {
        // Index 0 is left out so the pick byte survives each edit: 10 bytes give positions 1 to 9.
        // A cut can leave the pick byte alone, and the loop condition then stops before a modulo
        // by zero.
        size_t at = 1 + rng() % (b.size() - 1);
        switch (rng() % 4) {
          case 0: b[at] = static_cast<uint8_t>(rng()); break;
          case 1: b[at] ^= static_cast<uint8_t>(1u << (rng() % 8)); break;
          case 2: b.resize(at); break;
          default: b.insert(b.begin() + static_cast<long>(at), static_cast<uint8_t>(rng())); break;
        }
      }
      stylefuzz::One(b.data(), b.size());
    }
  }
}

}  // namespace
}  // namespace fqtest
