// One fuzz input for the readers of outside bytes of the image and traffic
// data: the first byte picks the satellite or heat-map answer reader, the
// traffic answer reader with both record readers, a record alone, an
// offline traffic package or an event answer. Every byte a reader reports
// is touched, so that a position outside the input shows under ASan.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "map/engine/dev/src/app/map/data/satellite/VDImageTMP.h"
#include "map/engine/dev/src/app/map/data/traffic/VIDDataEVT.h"
#include "map/engine/dev/src/app/map/data/traffic/VIDDataVMP.h"
#include "map/engine/dev/src/app/map/data/traffic/VIDUnit.h"

namespace tilesfuzz {

using namespace _kestu_framework;

// Runs one input through one reader and then reads back the ranges that reader reported. One()
// strips the first byte, picks a helper by it and passes on the rest. The image and traffic
// helpers parse a shortened prefix first and then the whole input with the same batch object, so
// state left by the first pass meets the second. Traffic hands each record it finds to Records,
// while Package goes through a file because its reader opens packages by folder and city. Results
// are not asserted.
inline unsigned Touch(const unsigned char* p, int64_t n) {
  unsigned sum = 0;
  for (int64_t i = 0; i < n; ++i) sum += p[i];
  return sum;
}

// Status is read twice: into an entity that already has geometry, if that read returned 0, and
// into a fresh one, whatever the geometry read gave.
inline void Records(const unsigned char* record, int64_t length) {
  CKVIDDataTMPEntity e;
  if (e.ReadGeometry(record, length) == 0) e.ReadStatus(record, length);
  CKVIDDataTMPEntity status;
  status.ReadStatus(record, length);
}

inline void Image(const unsigned char* data, size_t size, int header) {
  CUnitBatchRecord batch(header);
  batch.m_nRequested = 30;
  batch.m_arrIDs.resize(30);
  for (size_t cut : {size / 2, size}) {
    batch.Parse(data, static_cast<int64_t>(cut));
    // Empty units are legitimate in an answer and have no bytes to touch, so lengths of zero or
    // below and negative starts are skipped.
    for (int i = 0; i < batch.m_nCompleted; ++i)
      if (batch.m_nUnitLength[i] > 0 && batch.m_nUnitStart[i] >= 0)
        Touch(data + batch.m_nUnitStart[i], batch.m_nUnitLength[i]);
  }
}

inline void Traffic(const unsigned char* data, size_t size) {
  CKVIDUnitBatch batch;
  // The ids and the expected count are set by hand, standing in for a request of the largest size.
  batch.m_arrIDs.resize(CKVIDUnitBatch::kMaxUnits);
  batch.m_nExpected = CKVIDUnitBatch::kMaxUnits;
  for (size_t cut : {size / 3, size}) {
    batch.Read(data, static_cast<int64_t>(cut));
    for (int i = batch.m_nStart; i < batch.m_nEnd; ++i) {
      Touch(data + batch.m_nPosition[i], batch.m_nTotal[i]);
      Records(data + batch.m_nPosition[i], batch.m_nTotal[i]);
    }
  }
}

inline void Package(const unsigned char* data, size_t size) {
  // Made once per process; the process id in the name keeps parallel runs from overwriting each
  // other's package.
  static const std::string folder = [] {
    std::string f = (std::filesystem::temp_directory_path() / ("fq-tilesfuzz-" + std::to_string(::getpid()))).string() + "/";
    std::filesystem::create_directories(f);
    return f;
  }();
  // The temporary stream closes at the end of this statement, so the bytes are written out before
  // the reader opens the file.
  std::ofstream(folder + "7.dat_svc", std::ios::binary).write(reinterpret_cast<const char*>(data),
                                                                static_cast<std::streamsize>(size));
  CTrafficOfflineDataFileReader reader;
  CVString cv;
  // Goes through unsigned char so that a byte above 127 is not sign-extended: 0xE9 becomes 0x00E9,
  // not 0xFFE9.
  for (char c : folder) cv += static_cast<unsigned short>(static_cast<unsigned char>(c));
  if (!reader.Open(cv, 7)) return;
  // Keys are level, column and row. In the package seed of fuzz_test.cc, "10_1_2" is slot 1 x 3 +
  // 2 = 5; the last keys try very large and negative positions.
  for (const char* key : {"10_0_0", "10_1_2", "11_3_1", "8_1_1", "10_65535_65535", "12_-1_4"}) {
    void* bytes = nullptr;
    int length = 0;
    if (reader.ReadUnit(CVString(key), &bytes, &length) && bytes) {
      Touch(static_cast<unsigned char*>(bytes), length);
      // The buffer belongs to the caller after a successful read and is freed here on each pass.
      _kestu_vi::CVMem::Deallocate(bytes);
    }
  }
}

inline void Events(const unsigned char* data, size_t size) {
  // The copy guarantees a terminating zero after the text, which the raw input lacks.
  std::string text(reinterpret_cast<const char*>(data), size);
  CKVIDDataEVTElement e;
  int error = 0;
  if (e.ParseJson(text.c_str(), static_cast<int>(text.size()), &error) == 0) {
    // Ids taken from the copy are looked up in the original, which exercises copying and lookup
    // together.
    CKVIDDataEVTElement copy(e);
    for (auto& label : copy.m_arrLabels) e.FindLabel(label->m_szId);
  }
}

inline void One(const uint8_t* data, size_t size) {
  if (size < 1) return;
  const unsigned char* body = data + 1;
  size_t n = size - 1;
  // The remainder gives every first byte a reader: 6 acts like 0, and 11 like 5.
  switch (data[0] % 6) {
    case 0: Image(body, n, 8); break;
    case 1: Image(body, n, 16); break;
    case 2: Traffic(body, n); break;
    case 3: Records(body, static_cast<int64_t>(n)); break;
    case 4: Package(body, n); break;
    default: Events(body, n); break;
  }
}

}  // namespace tilesfuzz
