// One fuzz input for the vector unit readers; the first byte picks the
// reader: 0 the unit answer parser (fed in chunks of the second byte's
// size), 1 the packed record reader, 2 an offline city file (read for a
// few units). Shared by the seeded loop and the libFuzzer target.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "map/engine/dev/inc/vi/vos/VCMMap.h"
#include "map/engine/dev/inc/vi/vos/VTempl.h"
#include "map/engine/dev/src/app/map/data/vector/VMDDataTMP.h"
#include "map/engine/dev/src/app/map/data/vector/VMDFrame.h"
#include "map/engine/dev/src/app/map/data/vector/VMDRecord.h"

namespace vmdfuzz {

using namespace _kestu_framework;

// The folder is made on the first call and shared by later inputs. mkdtemp fills in the X's inside
// t itself, and the closing slash lets callers append a bare file name.
inline const std::string& Folder() {
  static std::string folder;
  if (folder.empty()) {
    std::string t = (std::filesystem::temp_directory_path() / "fq-fuzz-vector-XXXXXX").string();
    if (!mkdtemp(t.data())) std::abort();
    folder = t + "/";
  }
  return folder;
}

// The first byte sets a chunk of 1 to 64 bytes; 130 gives 1 + 130 % 64 = 3. Parse gets the data
// from its start each time with a larger end, as a growing download would. With nothing after that
// byte it still runs once, on length 0.
inline void Answer(const uint8_t* data, size_t size) {
  if (size < 1) return;
  size_t chunk = 1 + data[0] % 64;
  data += 1;
  size -= 1;
  CKVMDUnitBatch batch;
  batch.m_arrIDs.resize(30);
  batch.m_nExpected = 30;
  for (size_t end = std::min(size, chunk);; end = std::min(size, end + chunk)) {
    batch.Parse(data, static_cast<int64_t>(end));
    // Checked after each chunk: no more records are complete than were announced or asked for, and
    // a complete record with a body ends within the bytes handed over so far.
    if (batch.m_nComplete > batch.m_nAnswerCount || batch.m_nComplete > batch.m_nExpected) std::abort();
    for (int i = 0; i < batch.m_nComplete; ++i)
      if (batch.m_nRecordSize[i] > 0 && batch.m_pRecord[i] + batch.m_nRecordSize[i] > static_cast<int64_t>(end))
        std::abort();
    if (end == size) break;
  }
}

inline void Record(const uint8_t* data, size_t size) {
  CKVMDRecordHead head;
  // VMDDecodeRecord gets a pointer without a length, so the stored length must be known to fit
  // first.
  if (!VMDReadRecordHead(data, size, head) || kVMDRecordHead + head.StoredLength() > size) return;
  std::vector<unsigned char> scratch;
  CKVDBID id;
  VMDDecodeRecord(head, data + kVMDRecordHead, scratch, id);
}

inline void CityFile(const uint8_t* data, size_t size) {
  {
    // The inner block closes the stream, so the bytes are on disk before the frame opens the file.
    std::ofstream f(Folder() + "city.dat", std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  _kestu_vi::CVMemBuffer buf;
  CKVMDFrame frame;
  frame.m_bEnabled = 1;
  std::string folder = Folder();
  frame.Init(_kestu_vi::CVCMMap::Utf8ToUnicode(folder.data(), static_cast<int>(folder.size())), 16, &buf);
  if (!frame.Open(_kestu_vi::CVString("city"), 0)) return;
  const CKVMDInfo& info = frame.m_info;
  // Damaged extents can lie further apart than 32 bits hold, hence the wider type. An extent of 0
  // to 131072 gives steps of 32768.
  int64_t w = (static_cast<int64_t>(info.m_nRight) - info.m_nLeft) / 4, h = (static_cast<int64_t>(info.m_nTop) - info.m_nBottom) / 4;
  for (int level : {static_cast<int>(info.m_nMinLevel), static_cast<int>(info.m_nMaxLevel), 14})
    for (int k = 0; k < 4; ++k) {
      int32_t x = static_cast<int32_t>(info.m_nLeft + w * k), y = static_cast<int32_t>(info.m_nBottom + h * k);
      // The minimum of 1 keeps the box from being empty or reversed when the file's extents are.
      _kestu_vi::CVRect r(x, static_cast<int32_t>(y + std::max<int64_t>(h, 1)), static_cast<int32_t>(x + std::max<int64_t>(w, 1)), y);
      frame.HasUnit(_kestu_vi::CVString("city"), 0, level, r);
      frame.ReadUnit(_kestu_vi::CVString("city"), 0, level, r);
    }
}

inline void One(const uint8_t* data, size_t size) {
  if (size < 1) return;
  // The remainder sends any first byte to some reader; 2 and 5 both mean a city file.
  switch (data[0] % 3) {
    case 0: Answer(data + 1, size - 1); break;
    case 1: Record(data + 1, size - 1); break;
    default: CityFile(data + 1, size - 1); break;
  }
}

}  // namespace vmdfuzz
