// Map data units: decoding with line-label resolution, then filtering,
// label sorting and label joining of what was decoded (the first byte picks
// the levels).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tests/support/map_unit_exercise.h"

using namespace _kestu_framework;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // An exact-size copy, overwritten after decoding: objects must not point
  // into the unit any more.
  std::vector<unsigned char> unit(data + 1, data + size);
  CKVDBEntiy e;
  CKVDBID& id = *e.GetID();
  id.m_cFirstLevel = 16;
  id.m_cDataLevel = static_cast<int8_t>(16 + (data[0] & 3));
  id.m_cLevel = static_cast<int8_t>(14 + (data[0] >> 2) % 10);
  id.m_rcBound.Set(0, 1024, 1024, 0);
  uint32_t n = static_cast<uint32_t>(unit.size());
  uint32_t r = e.Read(unit.empty() ? nullptr : unit.data(), n, kVUnitFormatVersion);
  if (r != 0 && r != n) __builtin_trap();
  if (!r) return 0;
  unit.assign(unit.size(), 0xEE);
  _kestu_vi::CVMemBuffer scratch;
  fqtest::ExerciseDecodedUnit(e, scratch);
  return 0;
}
