// Offline traffic packages: one file per city in vmpRoot + "traffic/"
// ("<city>.dat_seg" while it downloads, "<city>.dat_svc" when complete;
// city 0 is the national package, read for levels 6 to 9). A package:
// 152-byte header (name at 32, i16 fv at 64, gv at 66, level count (at
// most 8) at 68, first level at 70, index count at 72, bound at 74, digest
// text at 120), then the body: level table {u16 x0, y0, w, h, i32 start},
// index of i32 record offsets (from the body; below 1: none), records.
// The digest covers the body, or above 614400 bytes three 204800-byte
// slices (at 0, at body length / 3, the last of the file).
//
// Downloads ("?qt=geovtra") resume with "Range" and carry the list's
// "CheckCode"; only the header bytes of an answer are kept in memory.
// Threads: ReadUnit on the data thread, events and OnUnitStored on the
// socket thread, commands on the main thread. Lock order: readers, then
// download, then records.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "map/engine/dev/inc/vi/vos/VFile.h"
#include "map/engine/dev/inc/vi/vos/VMutex.h"
#include "map/engine/dev/src/app/map/data/config/VDBMission.h"
#include "map/engine/dev/src/app/map/data/config/VDCTraffic.h"
#include "map/engine/dev/src/vi/com/http/VHttpClient.h"

namespace _kestu_framework {

class CKVDCConfig;
class IVHttpClientPoolInterface;

struct CTrafficPackageHeader {
  // False for fewer than 152 bytes.
  bool Read(const unsigned char* bytes, size_t length);

  std::string name;
  int16_t fv = 0, gv = 0, levelCount = 0, firstLevel = 0, indexCount = 0;
  int32_t left = 0, bottom = 0, right = 0, top = 0;
  std::string digest;
  bool present = false;
};

class CTrafficOfflineDataFileReader {
 public:
  // The city's server copy with its header, level table and index.
  int Open(const CVString& folder, int city);
  // The record of the store key "level_col_row" (engine buffer, the
  // caller's); 1 when read.
  int ReadUnit(const CVString& key, void** bytes, int* length);

  CTrafficPackageHeader m_header;

 private:
  struct Level {
    uint16_t x0, y0, w, h;
    int32_t start;
  };
  _kestu_vi::CVFile m_file;
  uint32_t m_nFileLength = 0;
  std::vector<Level> m_levels;
  std::vector<int32_t> m_index;
};

class CTrafficOfflineDataFileManager {
 public:
  int Init(const CVString& folder, CKVDCConfig* holder);
  // Through the package list's tile lookup; the caller holds the list's lock.
  int ReadUnit(const CVString& key, void** bytes, int* length);
  void CloseAll() { m_mapReaders.clear(); }

 private:
  CVString m_strFolder;
  CKVDCConfig* m_pConfig = nullptr;
  std::map<uint16_t, std::unique_ptr<CTrafficOfflineDataFileReader>> m_mapReaders;
};

// "level_col_row" → numbers; false when the key has fewer parts.
bool VIDParseUnitKey(const CVString& key, int& level, int& x, int& y);

class CKVIDDataVMP : public _kestu_vi::CVHttpEventObserver {
 public:
  CKVIDDataVMP();
  ~CKVIDDataVMP() override;
  CKVIDDataVMP(const CKVIDDataVMP&) = delete;
  CKVIDDataVMP& operator=(const CKVIDDataVMP&) = delete;

  int Init(const CVString& vmpRoot, CKVDCConfig* holder);
  // 102 choose a city (*int), 213 (*arg 2) resume, 214 (*arg 2) stop, 401 reset.
  int Command(int code, void* arg);
  int SelectCity(int city);
  int Download(int city);
  int Stop();
  void Reset();
  // 0; *bytes (engine buffer) when the packages hold the unit.
  int ReadUnit(const CVString& key, void** bytes, int* length);
  void OnUnitStored(const CVString& key);
  int Verify(int city);

  int Update(_kestu_vi::CVHttpClient* client, int event, void* data, unsigned int length,
             _kestu_vi::tagHttpRequestInfo* info) override;

  CVString Folder() const { return m_strFolder; }
  int SelectedCity() const { return m_nSelectedCity; }
  int Retries();
  // A copy of the city's package record, under the list's lock; 0 when unlisted.
  int FindRecord(int city, CKVDCTrafficRecord& out);

 private:
  // afterCancel: the caller has just cancelled the client's request, which
  // may still be starting; unless another was sent since, the next mission
  // is sent all the same.
  int SendNext(bool afterCancel = false);
  // Cancels the request under way and forgets its header; m_mutexDownload held.
  void CancelLocked();
  int OnData(const unsigned char* data, unsigned length, unsigned serial, bool final);
  void Retry(int reason);
  CVString GeoUrl(int city);
  CKVDBMission PackageMission(int city);
  // Under the readers' lock: every reader closed, the listed packages deleted.
  void DeleteAllPackages();
  // Both files of a city; true when neither is left.
  bool DeleteFiles(int city);
  // Under the download and records locks: the records of generations older
  // than gv removed with their files; true when one was.
  bool DeleteOlderThan(int gv);

  CVString m_strFolder;
  _kestu_vi::CVMutex m_mutexDownload;
  _kestu_vi::CVHttpClient* m_pHttpClient = nullptr;
  IVHttpClientPoolInterface* m_pHttpClientPool = nullptr;
  std::vector<unsigned char> m_headerBytes;  // the package's first 152 bytes at most
  CKVDBMissionQueue m_missions;
  CKVDBMission m_curMission;
  int m_nCity = 0;
  _kestu_vi::CVMutex m_mutexRecords;
  CKVDCConfig* m_pConfig = nullptr;
  CTrafficPackageHeader m_header;
  std::atomic<int> m_bEnabled{0};
  std::atomic<int> m_nSelectedCity{-1};
  _kestu_vi::CVMutex m_mutexReaders;
  CTrafficOfflineDataFileManager m_readers;
  int m_nRetries = 0;
  int m_bResumed = 0;
  int m_bRedirected = 0;
  int m_bRepeated = 0;
  // A request sent whose end has not been handled yet (the client already
  // looks idle while its end is reported), under m_mutexDownload.
  bool m_bAwaiting = false;
  std::set<std::string> m_mapServedKeys;
};

}  // namespace _kestu_framework
