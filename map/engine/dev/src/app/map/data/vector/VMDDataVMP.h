// The offline package manager: the package commands of the map control,
// the download queue of the version check, configuration files, styles,
// resource pack and city packages (one mission at a time on its own HTTP
// client, request type 13), the import of package files and the unit
// lookups in the installed packages.
//
// Package states (field d of a downloaded-city record): 1 downloading,
// 2 waiting, 3 paused, 4 installed, 5 damaged, 6 download failed, 7 file
// not writable, 8 suspended. Messages 65289: wparam 0 (record changed; city
// id, 0 after removing all, -1 after start or stop all), 4 (server versions
// applied; the server date or -1), 6 (import finished; count), 8 (progress
// + id x 65536), 9 (cities queued), 10 (download failed; id), 12 (package
// received), 13 (style updates installed), 101/102 (import started /
// progress), -1 (package not writable).
//
// Threads: commands on the main thread, HTTP events on the socket thread,
// lookups on the data thread. Lock order: m_mutexImport, the list's lock,
// m_mutexFrame; m_mutexMission alone or before the list's lock; the
// queue's own lock innermost. HasOfflineUnit only tries the locks, so the
// data thread never waits for a download or an import; ReadOfflineUnit
// waits for them (for an open country package it only tries). A cancelled request
// takes a new serial, so its late events are ignored.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "map/engine/dev/inc/vi/vos/VMutex.h"
#include "map/engine/dev/src/app/map/data/VDBEntiy.h"
#include "map/engine/dev/src/app/map/data/config/VDBMission.h"
#include "map/engine/dev/src/app/map/data/config/VDCDirectory.h"
#include "map/engine/dev/src/app/map/data/config/VDCUserdat.h"
#include "map/engine/dev/src/app/map/data/vector/VMDFrame.h"
#include "map/engine/dev/src/vi/com/http/VHttpClient.h"

namespace _kestu_vi {
class CVMemBuffer;
}

namespace _kestu_framework {

class CKVDCConfig;
class IVHttpClientPoolInterface;

class CKVMDDataVMP : public _kestu_vi::CVHttpEventObserver {
 public:
  enum { kRequestType = 13 };

  CKVMDDataVMP();
  ~CKVMDDataVMP() override;
  CKVMDDataVMP(const CKVMDDataVMP&) = delete;
  CKVMDDataVMP& operator=(const CKVMDDataVMP&) = delete;

  // Prepares the client and the reader, pauses downloads left by the last
  // run and starts the queue with a version check.
  int Init(const CVString& packageFolder, const CVString& importFolder, CKVDCConfig* config,
           _kestu_vi::CVMemBuffer* sharedBuf, int readerCapacity);
  void Release();
  int HasOfflineUnit(int level, const _kestu_vi::CVRect& rect, int flag);
  std::shared_ptr<CKVDBEntiy> ReadOfflineUnit(int level, const _kestu_vi::CVRect& rect, int flag);

  // 100 (in: key text, null the empty key; out: CKVDCRecordList) matching
  // directory records, 101 (out: CKVDCRecordList) hot cities, 108 (in:
  // int32 id; out: CKVDCDirectoryRecord) one record, 200 (out: CVArray of
  // CKVDCUserdatRecord) the downloaded cities, 201 (in: id; out:
  // CKVDCUserdatRecord) one of them: copies made under the list's lock.
  // 202 queue (in: id), 203 server versions (in: CVArray of
  // CKVDCUserdatElement), 204 start, 205 update, 206 pause, 207 remove (in:
  // id), 208 total bytes, 209 remove all, 210 import (in: int32 mode, 0
  // the package folder, 1 the import folder; out: int32 remove-bad flag or
  // null), 211 suspend, 212 resume the queue, 213 start all and 214 stop
  // all (in: int32 mode), 215 progress interval (in: int32 ms), 216 1.
  // 102 and any other code 0.
  int Command(int code, void* in, void* out);

  // Starts the next queued mission when the client is idle (or, after a
  // cancel of our own, at once); 1 when a request was sent.
  int StartNextMission(int afterCancel = 0);
  // The observer operation: events of request type 13 only.
  int Update(_kestu_vi::CVHttpClient* client, int event, void* data, unsigned int length,
             _kestu_vi::tagHttpRequestInfo* info) override;
  // The bytes of events 1002 and 1003 with the answer's status and the
  // whole length of the file being fetched (bytes held before a resumed
  // request included); -1 when ignored.
  int HandleMissionData(int event, const unsigned char* bytes, unsigned length, unsigned serial, int status,
                        int64_t wholeLength);
  int ResendMission();
  // Makes the mission the current one under a new serial, as sending it
  // would, without a request (for handling bytes that came otherwise).
  unsigned AdoptMission(const CKVDBMission& mission);

  // Read by tests and the data set.
  CKVDBMissionQueue m_missions;
  CKVDBMission m_curMission;
  uint32_t m_nReqSerial = 0;
  int m_nPendingStyleFiles = 0;
  _kestu_vi::CVMutex m_mutexMission;
  std::atomic<uint32_t> m_nProgressInterval{0};

 private:
  // The open package first, then the installed packages covering the
  // rectangle; `wait` waits for the locks (an open country package is
  // only tried), else they are only tried.
  template <class T, class F>
  T Lookup(int level, const _kestu_vi::CVRect& rect, int flag, bool wait, F each);
  CVString FolderOf(int kind) const;
  int OnMissionData(_kestu_vi::CVHttpClient* client, int event, const unsigned char* bytes, unsigned length,
                    unsigned serial);
  // Under m_mutexMission: a request of the current mission, from its
  // segment's size.
  int SendCurrent();
  // Cancels the current request when it is a package's (that package's
  // for a name); 1 when it was.
  int CancelPackageMission(const CVString* name);
  void EndMission();
  void CloseReaderIf(const CVString& name);
  void Post(int wparam, int lparam);
  int DirectoryLeaves(int32_t id, std::vector<CKVDCDirectoryRecord>& out);

  void OnVersionAnswer();
  void OnConfigFile(int event, int good);
  void OnResPack(int event, int good, const unsigned char* bytes, unsigned length);
  void OnPackageData(int event, int status, const unsigned char* bytes, unsigned length, int64_t wholeLength);
  void PackageFailed(int wparam, int state);
  void StyleInstalled();
  void SetDataVersion(int32_t d);

  int AddCities(int32_t id);
  int ApplyServerVersions(const CVArray<CKVDCUserdatElement, CKVDCUserdatElement&>& entries);
  int StartCity(int32_t id);
  int UpdateCity(int32_t id);
  int PauseCity(int32_t id);
  int RemoveCities(int32_t id, int message);
  int RemoveAll();
  int SuspendDownloads();
  int StartAll(int mode);
  int StopAll(int mode);
  int ImportPackages(int mode, int removeBad);
  int ImportPass(int mode, int removeBad);
  // Moves a checked package file into place as p + ".dat"; 1 when installed.
  int InstallPackage(const CVString& found, const CVString& p);

  CVString m_strVmpPath;
  CVString m_strImportPath;
  CVString m_strCfgPath;
  CVString m_strStylePath;
  CKVDCConfig* m_pConfig = nullptr;
  _kestu_vi::CVMemBuffer* m_pSharedBuf = nullptr;

  std::mutex m_mutexFrame;
  CKVMDFrame m_frame;

  _kestu_vi::CVHttpClient* m_pHttpClient = nullptr;
  IVHttpClientPoolInterface* m_pHttpClientPool = nullptr;
  int m_bResent = 0;
  int m_bRedirected = 0;
  int m_bFailed = 0;        // the current answer was reported as failed
  uint32_t m_nStartBytes = 0;  // bytes on disk when the request was sent
  std::vector<unsigned char> m_bufResponse;

  std::mutex m_mutexImport;
  uint32_t m_nLastProgressTick = 0;
  uint32_t m_nLastSaveTick = 0;
  int m_bSaveNow = 1;
};

}  // namespace _kestu_framework
