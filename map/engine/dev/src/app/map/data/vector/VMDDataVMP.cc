/*
 * Downloads, installs and reads offline map packages, and keeps the style and directory files up
 * to date. Missions wait in m_missions; StartNextMission sends one at a time, Update takes its
 * events through OnMissionData to a handler per kind, and its end starts the next. Init queues a
 * version check whose answer queues the files that changed. A finished package is moved into place
 * by ImportPass, after which Lookup can find it. Locks nest in the order m_mutexMission, the
 * package list's mutex, m_mutexFrame. m_nReqSerial moves on with a new request, so late events of
 * an old one are ignored.
 */
#include "map/engine/dev/src/app/map/data/vector/VMDDataVMP.h"

#include <algorithm>

#include "map/engine/dev/inc/vi/vos/VCom.h"
#include "map/engine/dev/inc/vi/vos/VFile.h"
#include "map/engine/dev/inc/vi/vos/VMsg.h"
#include "map/engine/dev/inc/vi/vos/VTime.h"
#include "map/engine/dev/src/app/map/data/config/VDCConfig.h"
#include "map/engine/dev/src/app/map/data/config/VDCFile.h"
#include "map/engine/dev/src/app/map/data/vector/VMDDataTMP.h"
#include "map/engine/dev/src/app/map/data/vector/VMDRecord.h"
#include "map/engine/dev/src/vi/com/http/VHttpClientPool.h"
#include "map/engine/dev/src/vi/com/util/gzip/GZipHelper.h"

namespace _kestu_framework {

using _kestu_vi::CVFile;
using _kestu_vi::CVMutexLock;

namespace {

constexpr int32_t kFormat = CKVDCUserdatRecord::kFormat;

// These kinds go to disk piece by piece; the others are gathered in m_bufResponse until their
// answer ends.
bool IsStreamed(int kind) { return kind == 8 || kind == 14; }
// 0 is the status OnMissionData passes on when there is no client.
bool IsGoodStatus(int status) { return status == 0 || status == 200 || status == 206; }

// Progress of count bytes of total, in whole percent, at most 100.
int32_t Percent(int64_t count, int64_t total) {
  // The fraction is cut off, not rounded: 2048 of 8192 gives 25 and 8191 of 8192 gives 99. The
  // total must not be 0; the callers here pass more than 4096.
  int32_t r = static_cast<int32_t>(static_cast<float>(count) / static_cast<float>(total) * 100.0f);
  return std::min<int32_t>(std::max<int32_t>(r, 0), 100);
}

// Scoped CVMutex lock that only tries.
class TryLock {
 public:
  // Lock(0) gives up at once if another thread holds the mutex, so test owns() before touching
  // what it guards.
  explicit TryLock(_kestu_vi::CVMutex& m) : m_m(m), m_bOwns(m.Lock(0) == 1) {}
  ~TryLock() {
    if (m_bOwns) m_m.Unlock();
  }
  TryLock(const TryLock&) = delete;
  TryLock& operator=(const TryLock&) = delete;
  bool owns() const { return m_bOwns; }

 private:
  _kestu_vi::CVMutex& m_m;
  bool m_bOwns;
};

int FindIndex(CKVDCUserdat& list, int32_t id) {
  for (int k = 0; k < list.m_arrRecords.GetSize(); ++k)
    if (list.m_arrRecords[k].m_local.i == id) return k;
  return -1;
}

}  // namespace

CKVMDDataVMP::CKVMDDataVMP() {
  m_mutexMission.Create();
  m_frame.m_bEnabled = 1;
  VMDBorrowClient(m_pHttpClientPool, m_pHttpClient);
}

CKVMDDataVMP::~CKVMDDataVMP() {
  // Release cancels the running request first, while the client is still held.
  Release();
  VMDReturnClient(m_pHttpClientPool, m_pHttpClient, this);
}

int CKVMDDataVMP::Init(const CVString& packageFolder, const CVString& importFolder, CKVDCConfig* config,
                       _kestu_vi::CVMemBuffer* sharedBuf, int readerCapacity) {
  if (packageFolder.IsEmpty() || importFolder.IsEmpty() || !config || !sharedBuf || readerCapacity < 0) return 0;
  if (!CVFile::IsDirExist(packageFolder)) CVFile::CreateDirectory(packageFolder);
  if (m_pHttpClient) {
    // Not under m_mutexMission: events hold the client's observer lock
    // while they wait for it.
    m_pHttpClient->DetachHttpEventObserver(this);
    m_pHttpClient->AttachHttpEventObserver(this);
  }
  {
    // Set as one step under both locks, since the mission code works under the first and the
    // package reader under the second.
    CVMutexLock guard(m_mutexMission);
    std::lock_guard<std::mutex> frame(m_mutexFrame);
    m_strVmpPath = packageFolder;
    m_strImportPath = importFolder;
    m_strCfgPath = config->m_directory.m_strFolder;
    m_strStylePath = config->m_mapStyle.m_strFolder;
    m_pConfig = config;
    m_pSharedBuf = sharedBuf;
    if (m_pHttpClient) {
      m_pHttpClient->SetKeepAlive(1);
      m_pHttpClient->SetRequestType(kRequestType);
      m_pHttpClient->SetTimeOut(10000);
      m_pHttpClient->SetRetryCount(10);
      // One stream from the segment's end; the range also goes in the query.
      m_pHttpClient->SetMultiSocketDownload(0, m_pHttpClient->GetBlockSize());
      m_pHttpClient->m_bRangeInQuery = 1;
    }
    m_nReqSerial = 0;
    m_curMission.Clear();
    if (!m_frame.Init(packageFolder, readerCapacity, sharedBuf)) {
      // Without a reader the object counts as uninitialised: Command, StartNextMission and Lookup
      // test m_pConfig and refuse.
      m_pConfig = nullptr;
      m_pSharedBuf = nullptr;
      m_strVmpPath.Empty();
      return 0;
    }
  }
  CKVDBMission check;
  {
    CKVDCUserdat& list = config->m_userdat;
    CVMutexLock guard(list.m_mutex);
    // Done before the first mission starts, so that no package still carries the running state of
    // an earlier session.
    list.PauseActive();
    CVString ids, versions;
    list.GetIdLists(ids, versions);
    config->m_version.BuildMission(check, ids, versions);
  }
  // The version check is queued first; what else must be fetched follows from its answer in
  // OnVersionAnswer.
  m_missions.Add(check);
  StartNextMission();
  return 1;
}

void CKVMDDataVMP::Release() {
  {
    CVMutexLock guard(m_mutexMission);
    // Events of the old request that still arrive fail the serial test in Update.
    ++m_nReqSerial;
    if (m_pHttpClient && m_curMission.IsValid()) m_pHttpClient->CancelRequest();
    m_curMission.Clear();
    std::lock_guard<std::mutex> frame(m_mutexFrame);
    m_strVmpPath.Empty();
    m_pConfig = nullptr;
    m_pSharedBuf = nullptr;
    m_frame.Close();
  }
  m_missions.Clear();
}

// ---- lookups ----

template <class T, class F>
T CKVMDDataVMP::Lookup(int level, const _kestu_vi::CVRect& rect, int flag, bool wait, F each) {
  // The folder, holder and buffer change only in Init and Release, which
  // never overlap a lookup.
  CKVDCConfig* config = m_pConfig;
  if (flag != 1 || !config || level < 0) return T();
  // Level 10 looks in a country package, level 11 in the other sort.
  const int country = level < 11 ? 1 : 0;
  auto frameLock = [&](bool mayWait) {
    return mayWait ? std::unique_lock<std::mutex>(m_mutexFrame)
                   : std::unique_lock<std::mutex>(m_mutexFrame, std::try_to_lock);
  };
  // 1. The open package, when it is of the wanted sort (a country package
  // is only tried).
  CVString open;
  {
    // A country package is not waited for here, even by a reading caller. If the reader is busy,
    // open stays empty and step 3 comes back to the package with a real wait.
    std::unique_lock<std::mutex> reader = frameLock(wait && !country);
    if (reader.owns_lock() && m_frame.IsOpen() && (m_frame.OpenTag() != 0) == (country != 0)) {
      open = m_frame.OpenName();
      if (T found = each(open, country)) return found;
    }
  }
  // 2. The installed packages that cover the rectangle.
  CKVDCUserdat& list = config->m_userdat;
  CVArray<CVString, CVString&> names;
  // The all-ones wait has no limit in practice, while 0 only tries; a busy list then counts as
  // nothing found.
  if (list.m_mutex.Lock(wait ? 0xFFFFFFFFu : 0u) != 1) return T();
  list.QueryPackages(static_cast<uint32_t>(level), &rect, flag, names);
  // The names are copies, so the list is free again before the package files are read.
  list.m_mutex.Unlock();
  // 3. Each of them in turn.
  for (int i = 0; i < names.GetSize(); ++i) {
    // Step 1 has already asked this package.
    if (!open.IsEmpty() && names[i] == open) continue;
    std::unique_lock<std::mutex> reader = frameLock(wait);
    if (!reader.owns_lock()) continue;
    if (T found = each(names[i], country)) return found;
  }
  return T();
}

// Only tries its locks, so that the caller is not held up: 0 can also mean that the list or the
// reader was busy.
int CKVMDDataVMP::HasOfflineUnit(int level, const _kestu_vi::CVRect& rect, int flag) {
  return Lookup<int>(level, rect, flag, false,
                     [&](const CVString& name, int country) { return m_frame.HasUnit(name, country, level, rect); });
}

// Waits for the locks, so a busy reader delays the answer and does not turn it into null.
std::shared_ptr<CKVDBEntiy> CKVMDDataVMP::ReadOfflineUnit(int level, const _kestu_vi::CVRect& rect, int flag) {
  return Lookup<std::shared_ptr<CKVDBEntiy>>(level, rect, flag, true, [&](const CVString& name, int country) {
    return m_frame.ReadUnit(name, country, level, rect);
  });
}

// ---- helpers ----

void CKVMDDataVMP::Post(int wparam, int lparam) {
  _kestu_vi::CVMsg::PostMessage(kVMsgNewData, static_cast<unsigned>(wparam), static_cast<unsigned>(lparam), nullptr);
}

// Kind 1 has no folder, as the version answer stays in memory.
CVString CKVMDDataVMP::FolderOf(int kind) const {
  switch (kind) {
    case 2: case 3: return m_strCfgPath;
    case 4: case 5: case 6: case 14: return m_strStylePath;
    case 8: return m_strVmpPath;
    default: return CVString();
  }
}

// Takes m_mutexFrame, a std::mutex that the same thread may not lock twice, so call it without
// holding that lock. Closing lets the package's file be replaced or removed.
void CKVMDDataVMP::CloseReaderIf(const CVString& name) {
  std::lock_guard<std::mutex> frame(m_mutexFrame);
  if (!name.IsEmpty() && m_frame.OpenName() == name) m_frame.Close();
}

// A null name matches whichever package is under way. After a 1 nothing is being fetched, and the
// caller has to call StartNextMission(1) to keep the queue moving.
int CKVMDDataVMP::CancelPackageMission(const CVString* name) {
  CVMutexLock guard(m_mutexMission);
  if (m_curMission.m_nKind != 8 || (name && m_curMission.m_strName != *name)) return 0;
  if (m_pHttpClient) m_pHttpClient->CancelRequest();
  ++m_nReqSerial;
  m_curMission.Clear();
  return 1;
}

void CKVMDDataVMP::EndMission() {
  CVMutexLock guard(m_mutexMission);
  m_curMission.Clear();
}

// Copies the leaf records, because the pointers from CollectLeaves are good only under the
// directory's mutex. An id with several leaves gives one record for each; an unknown id gives 0
// and leaves out untouched.
int CKVMDDataVMP::DirectoryLeaves(int32_t id, std::vector<CKVDCDirectoryRecord>& out) {
  CKVDCDirectory& dir = m_pConfig->m_directory;
  CVMutexLock guard(dir.m_mutex);
  CKVDCDirectoryRecord* record = dir.FindCity(id);
  if (!record) return 0;
  CKVDCRecordPtrList leaves;
  record->CollectLeaves(&leaves);
  for (int i = 0; i < leaves.GetSize(); ++i) out.push_back(*leaves[i]);
  return 1;
}

void CKVMDDataVMP::SetDataVersion(int32_t d) {
  // The store reads the data version on the data thread.
  std::atomic_ref<int32_t>(m_pConfig->m_version.m_local.d).store(d);
}

// ---- missions ----

int CKVMDDataVMP::StartNextMission(int afterCancel) {
  CVMutexLock guard(m_mutexMission);
  if (!m_pHttpClient || !m_pConfig) return 0;
  if (!afterCancel && m_pHttpClient->IsBusy()) return 0;
  CKVDBMission next;
  if (!m_missions.PopNext(next) || !next.IsValid()) return 0;
  m_bResent = 0;
  m_bRedirected = 0;
  ++m_nReqSerial;
  m_curMission = next;
  m_pHttpClient->ClearHeaders();
  if (m_curMission.m_nKind != 1) {
    m_pHttpClient->SetUseGzip(0);
    // Must come before SendCurrent, which takes the start of the range from m_nDoneBytes.
    m_curMission.GetSegmentSize(FolderOf(m_curMission.m_nKind));
  }
  if (!SendCurrent()) {
    m_curMission.Clear();
    return 0;
  }
  return 1;
}

int CKVMDDataVMP::SendCurrent() {
  CVString range;
  // With 4096 bytes held the request asks for "bytes=4096-", with none for "bytes=0-".
  range.Format("bytes=%d-", static_cast<int>(m_curMission.m_nDoneBytes));
  m_pHttpClient->AddHeader(CVString("Range"), range);
  // m_nDoneBytes grows with each package piece, so the starting point is kept apart for
  // OnMissionData.
  m_nStartBytes = m_curMission.m_nDoneBytes;
  m_bFailed = 0;
  m_bufResponse.clear();
  m_bufResponse.reserve(1024);
  if (!m_pHttpClient->RequestGet(m_curMission.m_strUrl, m_nReqSerial, 0, 1)) return 0;
  if (m_curMission.m_nKind == 8) {
    CKVDCUserdat& list = m_pConfig->m_userdat;
    CVMutexLock lock(list.m_mutex);
    if (CKVDCUserdatRecord* r = list.FindByName(m_curMission.m_strName)) {
      // The list shows a running download only once the request is out. If that cannot be saved
      // the request is cancelled, and the new serial drops its events.
      r->m_local.d = 1;
      if (!list.Save()) {
        m_pHttpClient->CancelRequest();
        ++m_nReqSerial;
        r->m_local.d = 3;
      }
    }
    // Makes OnPackageData save the list at the first progress without waiting for its interval.
    m_bSaveNow = 1;
  }
  return 1;
}

// Makes a mission current without sending it; the returned serial is the one HandleMissionData
// accepts for its data.
unsigned CKVMDDataVMP::AdoptMission(const CKVDBMission& mission) {
  CVMutexLock guard(m_mutexMission);
  m_curMission = mission;
  m_nStartBytes = mission.m_nDoneBytes;
  m_bResent = m_bRedirected = m_bFailed = 0;
  m_bufResponse.clear();
  return ++m_nReqSerial;
}

// Gives a mission one second try: m_bResent stays set until another mission starts. Update has
// removed the segment before, so the size is taken anew and the old offset is not reused.
int CKVMDDataVMP::ResendMission() {
  CVMutexLock guard(m_mutexMission);
  if (!m_pHttpClient || !m_pConfig || m_pHttpClient->IsBusy() || !m_curMission.IsValid() || m_bResent) return 0;
  m_bResent = 1;
  m_curMission.m_nDoneBytes = 0;
  m_curMission.GetSegmentSize(FolderOf(m_curMission.m_nKind));
  m_pHttpClient->ClearHeaders();
  return SendCurrent();
}

int CKVMDDataVMP::Update(_kestu_vi::CVHttpClient* client, int event, void* data, unsigned int length,
                         _kestu_vi::tagHttpRequestInfo* info) {
  if (!info || info->requestType != kRequestType) return 0;
  if ((event < 1002 || event > 1011) && event != 1120) return 1;
  int kind;
  CVString name;
  CKVDCConfig* config;
  {
    // A copy is taken because the lock is released between the steps below; the serial is tested
    // again before m_curMission is touched.
    CVMutexLock guard(m_mutexMission);
    // Events of a cancelled or replaced request are not ours any more.
    if (!m_pConfig || info->callerId != m_nReqSerial || !m_curMission.IsValid()) return 1;
    config = m_pConfig;
    kind = m_curMission.m_nKind;
    name = m_curMission.m_strName;
  }
  const auto* bytes = static_cast<const unsigned char*>(data);
  switch (event) {
    case 1002:
      // In whole-body mode 1003 delivers everything, so taking the pieces too would store them
      // twice.
      if (!(client && client->IsWholeBodyMode())) OnMissionData(client, 1002, bytes, length, info->callerId);
      break;
    case 1003: {
      OnMissionData(client, 1003, bytes, length, info->callerId);
      {
        CVMutexLock guard(m_mutexMission);
        if (info->callerId != m_nReqSerial) break;  // replaced meanwhile
        m_curMission.Clear();
      }
      // m_mutexMission is free again here, as the import takes its own locks and may cancel a
      // mission.
      if (kind == 8) {
        {
          CKVDCUserdat& list = config->m_userdat;
          // A busy list is not waited for; the import then runs without this check.
          TryLock lock(list.m_mutex);
          if (lock.owns() && !list.FindByName(name)) break;
        }
        // A received package goes into place at once; left as a server
        // copy it would be paused by the next start and fetched again.
        ImportPackages(0, 0);
      }
      StartNextMission(1);
      break;
    }
    case 1004: case 1005: case 1006: case 1007: case 1008: case 1011:
      {
        CVMutexLock guard(m_mutexMission);
        if (info->callerId != m_nReqSerial) break;
        // A broken resource pack starts over next time, while a package keeps its segment and can
        // go on from there.
        if (kind == 14) m_curMission.RemoveSegment(FolderOf(14));
        if (kind == 8) PackageFailed(10, 6);
        m_curMission.Clear();
      }
      StartNextMission(1);
      break;
    case 1009: {
      {
        CVMutexLock guard(m_mutexMission);
        if (info->callerId != m_nReqSerial) break;
        if (kind != 1) m_curMission.RemoveSegment(FolderOf(kind));
      }
      if (!ResendMission()) {
        EndMission();
        StartNextMission(1);
      }
      break;
    }
    case 1120: {
      // A redirect is followed once; a second one ends the mission.
      CVMutexLock guard(m_mutexMission);
      if (info->callerId != m_nReqSerial) break;
      if (!m_bRedirected && client) {
        m_bRedirected = 1;
        m_bufResponse.clear();
        // A repeat that was accepted leaves the mission current and waiting for the redirected
        // answer; otherwise the code below ends it.
        if (client->RepeatRequest(1, 1)) break;
      }
      if (client) client->CancelRequest();
      if (kind == 8) PackageFailed(10, 6);
      ++m_nReqSerial;
      m_curMission.Clear();
      StartNextMission(1);
      break;
    }
    default:
      break;
  }
  return 1;
}

int CKVMDDataVMP::OnMissionData(_kestu_vi::CVHttpClient* client, int event, const unsigned char* bytes,
                                unsigned length, unsigned serial) {
  int status = client ? client->GetStatusCode() : 0;
  int64_t whole = client ? client->GetContentLength() : 0;
  if (client && status == 206) {
    // A range answer: the file is the bytes held before the request and
    // this answer's body, unless the answer names the whole length.
    _kestu_vi::CVHttpSocket* s = client->GetConnection(0);
    // -1 stands for unknown. With 1000 bytes held and a body of 500 the whole is 1500; a total
    // named in the range answer wins.
    int total = s ? s->Answer().GetRangeTotal() : -1;
    int part = s ? s->Answer().GetContentLength() : -1;
    CVMutexLock guard(m_mutexMission);
    if (total > 0) whole = total;
    else if (part >= 0) whole = static_cast<int64_t>(m_nStartBytes) + part;
  }
  return HandleMissionData(event, bytes, length, serial, status, whole);
}

int CKVMDDataVMP::HandleMissionData(int event, const unsigned char* bytes, unsigned length, unsigned serial,
                                    int status, int64_t wholeLength) {
  if (!m_mutexMission.Lock()) return -1;
  struct Unlock {
    _kestu_vi::CVMutex& m;
    ~Unlock() { m.Unlock(); }
  } unlock{m_mutexMission};
  // m_bFailed refuses the rest of an answer after its first error.
  if (serial != m_nReqSerial || !m_pConfig || !m_curMission.IsValid() || m_bFailed) return -1;
  int kind = m_curMission.m_nKind;
  if (!IsStreamed(kind) && bytes && length >= 1) {
    // Whole bodies are kept in memory, at most the answer cap.
    if (m_bufResponse.size() + length > VHttpMaxAnswerBytes()) {
      m_bFailed = 1;
      if (m_pHttpClient) m_pHttpClient->CancelRequest();
      ++m_nReqSerial;
      m_curMission.Clear();
      // Locks m_mutexMission a second time on this thread, so that mutex has to be re-entrant.
      StartNextMission(1);
      return -1;
    }
    if (m_bufResponse.capacity() < m_bufResponse.size() + length)
      m_bufResponse.reserve(m_bufResponse.size() + length + 1024);
    m_bufResponse.insert(m_bufResponse.end(), bytes, bytes + length);
  }
  int good = IsGoodStatus(status) ? 1 : 0;
  switch (kind) {
    case 1:
      if (event == 1003 && good && !m_bufResponse.empty()) OnVersionAnswer();
      break;
    case 2: case 3: case 4: case 5: case 6:
      OnConfigFile(event, good);
      break;
    case 14:
      OnResPack(event, good, bytes, length);
      break;
    case 8:
      // Packages get the raw status, as OnPackageData treats 204 and short answers in its own way.
      OnPackageData(event, status, bytes, length, wholeLength);
      break;
    default:
      break;
  }
  return 0;
}

void CKVMDDataVMP::OnVersionAnswer() {
  CKVDCVersion& version = m_pConfig->m_version;
  CVArray<CKVDCUserdatElement, CKVDCUserdatElement&> extend;
  if (version.ParseServerAnswer(reinterpret_cast<const char*>(m_bufResponse.data()),
                                static_cast<int>(m_bufResponse.size()), extend) != 0)
    return;
  m_nPendingStyleFiles = 0;
  // The data version is taken over at once, with no file to wait for. From then on
  // CKVMDDataTMP::IsUnitStored finds units with a lower stamp stale.
  if (version.m_server.d != version.m_local.d) {
    SetDataVersion(version.m_server.d);
    version.Save();
  }
  const CKVDCVersionHalf& l = version.m_local;
  const CKVDCVersionHalf& s = version.m_server;
  CKVDBMission m;
  // Put at the head one after another: the queue starts with the
  // directory, then hot cities, resource pack, map, traffic, satellite style.
  CKVDCStyleFile* styles[] = {&m_pConfig->m_satelliteStyle, &m_pConfig->m_trafficStyle, &m_pConfig->m_mapStyle};
  bool changed[] = {s.doms != l.doms, s.itss != l.itss, s.maps != l.maps};
  for (int i = 0; i < 3; ++i) {
    if (!changed[i] || !styles[i]->BuildMission(m)) continue;
    // A segment left from an older version must not be continued with bytes of the new one.
    m.RemoveSegment(m_strStylePath);
    m_missions.Remove(m.m_strName, m.m_nKind);
    m_missions.AddFront(m);
    // Counted down by StyleInstalled, which reports once when the last of them is in place.
    ++m_nPendingStyleFiles;
  }
  if (s.v_rsc != l.v_rsc && m_pConfig->m_resPack.BuildMission(m, version)) {
    m_missions.Remove(m.m_strName, m.m_nKind);
    m_missions.AddFront(m);
    ++m_nPendingStyleFiles;
  }
  if (s.h != l.h && m_pConfig->m_hotcity.BuildMission(m)) {
    m.RemoveSegment(m_strCfgPath);
    m_missions.Remove(m.m_strName, m.m_nKind);
    m_missions.AddFront(m);
  }
  if (s.c != l.c && m_pConfig->m_directory.BuildMission(m)) {
    m.RemoveSegment(m_strCfgPath);
    m_missions.Remove(m.m_strName, m.m_nKind);
    m_missions.AddFront(m);
  }
  // The city entries of the same answer go on to the package list.
  ApplyServerVersions(extend);
}

void CKVMDDataVMP::StyleInstalled() {
  // With a map style and a resource pack changed the count is 2: the first install gives 1 and no
  // message, the second gives 0 and one message 13.
  if (m_nPendingStyleFiles > 0 && --m_nPendingStyleFiles == 0) Post(13, 0);
}

void CKVMDDataVMP::OnConfigFile(int event, int good) {
  if (event != 1003 || !good || m_bufResponse.empty()) return;
  int kind = m_curMission.m_nKind;
  // The last argument marks the final piece; the body was gathered in full, so there is just one.
  if (!m_curMission.AppendSegment(FolderOf(kind), m_bufResponse.data(), static_cast<int>(m_bufResponse.size()), 1)) {
    if (m_pHttpClient) m_pHttpClient->CancelRequest();
    return;
  }
  CKVDCVersion& version = m_pConfig->m_version;
  switch (kind) {
    case 2:
      if (!m_pConfig->m_directory.UpdateFromServer()) return;
      // The local number follows only after the file is installed. If the install fails, the two
      // halves still differ and the next version check can queue the file again.
      version.m_local.c = version.m_server.c;
      break;
    case 3:
      if (!m_pConfig->m_hotcity.UpdateFromServer()) return;
      version.m_local.h = version.m_server.h;
      break;
    case 4:
      if (!m_pConfig->m_mapStyle.UpdateFromServer()) return;
      version.m_local.maps = version.m_server.maps;
      break;
    case 5:
      if (!m_pConfig->m_trafficStyle.UpdateFromServer()) return;
      version.m_local.itss = version.m_server.itss;
      break;
    case 6:
      if (!m_pConfig->m_satelliteStyle.UpdateFromServer()) return;
      version.m_local.doms = version.m_server.doms;
      break;
    default:
      return;
  }
  version.Save();
  // Kinds 4 to 6 are the styles that OnVersionAnswer counted.
  if (kind >= 4) StyleInstalled();
}

void CKVMDDataVMP::OnResPack(int event, int good, const unsigned char* bytes, unsigned length) {
  if (!good) return;
  if (event == 1002) {
    if (!bytes || length < 1) return;
    if (!m_curMission.AppendSegment(m_strStylePath, bytes, static_cast<int>(length), 0) && m_pHttpClient)
      m_pHttpClient->CancelRequest();
    return;
  }
  // The end event may come without bytes and still has to finish the segment.
  if (!m_curMission.AppendSegment(m_strStylePath, bytes, static_cast<int>(bytes ? length : 0), 1)) {
    if (m_pHttpClient) m_pHttpClient->CancelRequest();
    return;
  }
  // A pack that fails the check leaves the local version as it was, so a later version check still
  // sees a difference.
  if (!m_pConfig->m_resPack.VerifyServerCopy()) return;
  CKVDCVersion& version = m_pConfig->m_version;
  version.m_local.v_rsc = version.m_server.v_rsc;
  version.Save();
  StyleInstalled();
}

// Call with m_mutexMission held, since it reads m_curMission. The messages go out after the list's
// mutex is released. A package no longer listed causes neither a save nor a message.
void CKVMDDataVMP::PackageFailed(int wparam, int state) {
  CKVDCUserdat& list = m_pConfig->m_userdat;
  int32_t id;
  {
    CVMutexLock lock(list.m_mutex);
    CKVDCUserdatRecord* r = list.FindByName(m_curMission.m_strName);
    if (!r) return;
    r->m_local.d = state;
    list.Save();
    id = r->m_local.i;
  }
  if (wparam == 10) {
    Post(10, id);
  } else {
    Post(0, id);
    Post(-1, 0);
  }
}

void CKVMDDataVMP::OnPackageData(int event, int status, const unsigned char* bytes, unsigned length,
                                 int64_t wholeLength) {
  // A short answer is an error page, not a package.
  if (wholeLength >= 1 && wholeLength <= 4095) status = 500;
  // 204 brings no content: neither an error nor a piece to append.
  if (status == 204) return;
  if (!IsGoodStatus(status)) {
    // The mission stays current until its request ends, but HandleMissionData refuses further
    // pieces.
    m_bFailed = 1;
    PackageFailed(10, 6);
    return;
  }
  if (event == 1002 && (!bytes || length < 1)) return;
  if (!m_curMission.AppendSegment(m_strVmpPath, bytes, static_cast<int>(bytes ? length : 0), event == 1003)) {
    // The file cannot be written: the package stops and the queue goes on.
    m_bFailed = 1;
    if (m_pHttpClient) m_pHttpClient->CancelRequest();
    ++m_nReqSerial;
    PackageFailed(0, 7);
    m_curMission.Clear();
    StartNextMission(1);
    return;
  }
  // Starts from the bytes held before the request, so the percentage covers the whole file: 3000
  // held and 1096 new of 8192 give 50.
  if (bytes) m_curMission.m_nDoneBytes += length;
  CKVDCUserdat& list = m_pConfig->m_userdat;
  int64_t count = m_curMission.m_nDoneBytes;
  if (event == 1003) {
    int32_t id;
    {
      CVMutexLock lock(list.m_mutex);
      CKVDCUserdatRecord* r = list.FindByName(m_curMission.m_strName);
      if (!r) return;
      if (wholeLength > 4096) {
        // The size is kept in 32 bits, so a longer file is entered as 2147483647.
        r->m_local.s = static_cast<int32_t>(std::min<int64_t>(wholeLength, 0x7fffffff));
        r->m_local.r = Percent(count, wholeLength);
      }
      id = r->m_local.i;
      if (list.Save()) {
        Post(12, 0);
      } else {
        r->m_local.d = 3;
        if (m_pHttpClient) m_pHttpClient->CancelRequest();
      }
    }
    Post(0, id);
    return;
  }
  int32_t id, progress;
  {
    // The socket thread does not wait for the list. A skipped update is no loss, as m_nDoneBytes
    // has grown and the next piece reports the sum.
    TryLock lock(list.m_mutex);
    if (!lock.owns()) return;
    CKVDCUserdatRecord* r = list.FindByName(m_curMission.m_strName);
    if (!r) return;
    int32_t before = r->m_local.r;
    if (wholeLength > 4096) {
      r->m_local.s = static_cast<int32_t>(std::min<int64_t>(wholeLength, 0x7fffffff));
      r->m_local.r = Percent(count, wholeLength);
    }
    id = r->m_local.i;
    progress = r->m_local.r;
    // Pieces that leave the percentage unchanged cause no message and no save.
    if (progress == before) return;
  }
  uint32_t interval = m_nProgressInterval.load();
  if (interval == 0) {
    // Progress fits the low 16 bits below the id: id 2 at 40 percent gives 2 * 65536 + 40 =
    // 131112.
    Post(8, progress + id * 65536);
    return;
  }
  uint32_t now = VTime_GetTickCount();
  // The unsigned difference stays right when the tick count wraps. 100 is reported even inside the
  // interval.
  if (now - m_nLastProgressTick >= interval || progress == 100) {
    m_nLastProgressTick = now;
    Post(8, progress + id * 65536);
  }
  // Saving is rarer than reporting: with an interval of 1000 there is at most one save in 3000
  // ticks, apart from the one m_bSaveNow asks for.
  if (!m_bSaveNow && now - m_nLastSaveTick < 3 * interval) return;
  {
    CVMutexLock lock(list.m_mutex);
    list.Save();
  }
  m_nLastSaveTick = now;
  m_bSaveNow = 0;
}

// ---- commands ----

int CKVMDDataVMP::Command(int code, void* in, void* out) {
  if (!m_pConfig) return 0;
  // Reads in without a test, so the cases check it for null before they call this.
  auto id = [&]() { return *static_cast<const int32_t*>(in); };
  switch (code) {
    case 100: {  // matching directory records, copied under the lock
      if (!out) return 0;
      CKVDCDirectory& dir = m_pConfig->m_directory;
      CVMutexLock guard(dir.m_mutex);
      CKVDCRecordList* found = dir.SearchByName(in ? *static_cast<const CVString*>(in) : CVString());
      *static_cast<CKVDCRecordList*>(out) = found ? *found : CKVDCRecordList();
      return 1;
    }
    case 101: {
      if (!out) return 0;
      CKVDCHotcity& hot = m_pConfig->m_hotcity;
      CVMutexLock guard(hot.m_mutex);
      CKVDCRecordList* cities = hot.GetCities();
      *static_cast<CKVDCRecordList*>(out) = cities ? *cities : CKVDCRecordList();
      return 1;
    }
    case 108: {
      if (!in || !out) return 0;
      CKVDCDirectory& dir = m_pConfig->m_directory;
      CVMutexLock guard(dir.m_mutex);
      CKVDCDirectoryRecord* record = dir.FindCity(id());
      if (!record) return 0;
      *static_cast<CKVDCDirectoryRecord*>(out) = *record;
      return 1;
    }
    case 200: {
      if (!out) return 0;
      CKVDCUserdat& list = m_pConfig->m_userdat;
      CVMutexLock guard(list.m_mutex);
      *static_cast<CVArray<CKVDCUserdatRecord, CKVDCUserdatRecord&>*>(out) = list.m_arrRecords;
      return 1;
    }
    case 201: {
      if (!in || !out) return 0;
      CKVDCUserdat& list = m_pConfig->m_userdat;
      CVMutexLock guard(list.m_mutex);
      CKVDCUserdatRecord* record = list.FindById(id());
      if (!record) return 0;
      *static_cast<CKVDCUserdatRecord*>(out) = *record;
      return 1;
    }
    case 202: return in ? AddCities(id()) : 0;
    case 203:
      return in ? ApplyServerVersions(*static_cast<CVArray<CKVDCUserdatElement, CKVDCUserdatElement&>*>(in)) : 0;
    case 204: return in ? StartCity(id()) : 0;
    case 205: return in ? UpdateCity(id()) : 0;
    case 206: return in ? PauseCity(id()) : 0;
    case 207: return in ? RemoveCities(id(), 1) : 0;
    case 208: {
      CKVDCUserdat& list = m_pConfig->m_userdat;
      CVMutexLock guard(list.m_mutex);
      return list.GetTotalBytes();
    }
    case 209: return RemoveAll();
    // Here out is read, not written: it carries the flag for removing bad files.
    case 210: return in ? ImportPackages(id(), out ? *static_cast<const int32_t*>(out) : 0) : 0;
    case 211: return SuspendDownloads();
    case 212:
      // Undoes the hold that SuspendDownloads set.
      m_missions.SetHeldKind(-1);
      StartNextMission();
      return 1;
    case 213: return in ? StartAll(id()) : 0;
    case 214: return in ? StopAll(id()) : 0;
    case 215:
      if (!in) return 0;
      m_nProgressInterval = static_cast<uint32_t>(id());
      return 1;
    case 216: return 1;
    default: return 0;
  }
}

// A leaf city takes one of three ways: unlisted, it gets a new record; listed with state 4, it is
// left alone; otherwise its record moves to the end of the list and its mission to the front of
// the queue. The list is locked and released in turns, because CancelPackageMission takes
// m_mutexMission, which must not be waited for under the list's mutex.
int CKVMDDataVMP::AddCities(int32_t id) {
  std::vector<CKVDCDirectoryRecord> leaves;
  if (!DirectoryLeaves(id, leaves)) return 0;
  int32_t dataVersion;
  {
    CVMutexLock guard(m_mutexMission);
    dataVersion = m_pConfig->m_version.m_server.d;
  }
  CKVDCUserdat& list = m_pConfig->m_userdat;
  int32_t last = id;
  int cancelled = 0;
  for (const CKVDCDirectoryRecord& leaf : leaves) {
    // The name becomes a file name.
    if (!vdc::IsSafePackageName(leaf.m_strPinyin)) continue;
    int state = -1;
    bool listed;
    {
      CVMutexLock lock(list.m_mutex);
      CKVDCUserdatRecord* r = list.FindById(leaf.m_nId);
      listed = r != nullptr;
      if (r) state = r->m_local.d;
    }
    last = leaf.m_nId;
    if (!listed) {
      CKVDCUserdatRecord record;
      CKVDCUserdatElement& e = record.m_local;
      e.i = leaf.m_nId;
      e.n = leaf.m_strName;
      e.p = leaf.m_strPinyin;
      e.h = leaf.m_strHead;
      e.l = leaf.m_nLevel;
      e.x = leaf.m_nX;
      e.y = leaf.m_nY;
      e.s = leaf.m_nSize;
      e.r = 0;
      e.u = 0;
      e.v = dataVersion;
      e.d = 2;
      record.m_rcBound.Set(leaf.m_nLeft, leaf.m_nTop, leaf.m_nRight, leaf.m_nBottom);
      record.m_nFormat = kFormat;
      // Equal halves mean that no update is offered until a server answer brings another version.
      record.m_server = record.m_local;
      // Every trace of a former package of the city goes first.
      while (m_missions.Remove(e.p, 8)) {
      }
      cancelled |= CancelPackageMission(&e.p);
      CloseReaderIf(e.p);
      record.RemoveFiles(m_strVmpPath, kFormat, 0);
      CVArray<CKVDBMission, CKVDBMission&> missions;
      CVMutexLock lock(list.m_mutex);
      // The list was unlocked since the first look, so the city may have been added meanwhile.
      if (list.FindById(e.i)) continue;
      record.AppendMission(missions);
      m_missions.AddAll(missions);
      list.m_arrRecords.Add(record);
    } else if (state != 4) {
      CKVDBMission m;
      CVString name;
      {
        CVMutexLock lock(list.m_mutex);
        // The index is looked up under this lock, as positions may have shifted since the state
        // was read.
        int k = FindIndex(list, leaf.m_nId);
        if (k < 0) continue;
        CKVDCUserdatRecord copy = list.m_arrRecords[k];
        copy.m_local.d = 2;
        list.m_arrRecords.RemoveAt(k);
        list.m_arrRecords.Add(copy);
        if (!copy.BuildMission(m, copy.m_nFormat, 1)) continue;
        name = copy.m_local.p;
      }
      cancelled |= CancelPackageMission(&name);
      // Runs until no mission of this name is left, so that the package is queued once.
      while (m_missions.Remove(name, 8)) {
      }
      m_missions.AddFront(m);
    }
  }
  int saved;
  {
    CVMutexLock lock(list.m_mutex);
    saved = list.Save();
  }
  if (saved) {
    // A cancel is passed on to skip the busy test, as the client may still count the request just
    // cancelled.
    StartNextMission(cancelled);
    Post(9, last);
  }
  return 1;
}

// Compares listed packages with the server's entries. Local version 3 and entry version 5 give u =
// 1, which UpdateCity and StartAll(1) then look for. An entry version below 1 leaves the server
// half as it was. The flag is set here but not cleared.
int CKVMDDataVMP::ApplyServerVersions(const CVArray<CKVDCUserdatElement, CKVDCUserdatElement&>& entries) {
  int32_t date;
  {
    // Read before the list is locked, to keep the lock order.
    CVMutexLock guard(m_mutexMission);
    date = m_pConfig->m_version.m_server.date;
  }
  CKVDCUserdat& list = m_pConfig->m_userdat;
  bool any = false;
  int saved = 0;
  {
    CVMutexLock lock(list.m_mutex);
    for (int k = 0; k < entries.GetSize(); ++k) {
      const CKVDCUserdatElement& e = entries[k];
      CKVDCUserdatRecord* r = list.FindById(e.i);
      if (!r || r->m_nFormat != kFormat) continue;
      any = true;
      if (e.v >= 1) {
        r->m_server.v = e.v;
        r->m_server.s = e.s;
      }
      if (r->m_local.v != r->m_server.v) r->m_local.u = 1;
    }
    if (any) saved = list.Save();
  }
  // -1 says that no entry matched a listed package of this format.
  if (!any) Post(4, -1);
  else if (saved) Post(4, date);
  return 1;
}

// Refuses a package marked for an update, which is UpdateCity's task. The record is looked up
// twice, since the list is unlocked while m_mutexMission is taken and the first pointer could be
// stale by then.
int CKVMDDataVMP::StartCity(int32_t id) {
  CKVDCUserdat& list = m_pConfig->m_userdat;
  CVString name;
  {
    CVMutexLock lock(list.m_mutex);
    CKVDCUserdatRecord* r = list.FindById(id);
    if (!r || r->m_local.u != 0) return 0;
    name = r->m_local.p;
  }
  {
    CVMutexLock guard(m_mutexMission);
    // Already under way: nothing to queue.
    if (m_curMission.m_nKind == 8 && m_curMission.m_strName == name) return 1;
  }
  {
    CVMutexLock lock(list.m_mutex);
    CKVDCUserdatRecord* r = list.FindById(id);
    if (!r) return 0;
    r->m_local.d = 2;
    // Without a saved state nothing is queued, though the answer is still 1.
    if (!list.Save()) return 1;
    CKVDBMission m;
    if (r->BuildMission(m, r->m_nFormat, 1)) {
      while (m_missions.Remove(name, 8)) {
      }
      m_missions.Add(m);
    }
  }
  StartNextMission();
  Post(0, id);
  return 1;
}

// Needs the update mark that ApplyServerVersions sets. The record takes over the server's version
// and size and goes back to 0 percent, and the reader lets go of the package before the new
// download is queued.
int CKVMDDataVMP::UpdateCity(int32_t id) {
  CKVDCUserdat& list = m_pConfig->m_userdat;
  int saved;
  {
    CVMutexLock lock(list.m_mutex);
    CKVDCUserdatRecord* r = list.FindById(id);
    if (!r || r->m_local.u != 1) return 0;
    if (r->m_nFormat == kFormat) {
      CKVDCUserdatElement& e = r->m_local;
      e.u = 0;
      e.d = 2;
      e.v = r->m_server.v;
      e.s = r->m_server.s;
      e.r = 0;
      CloseReaderIf(e.p);
      CKVDBMission m;
      if (r->BuildMission(m, kFormat, 1)) {
        while (m_missions.Remove(e.p, 8)) {
        }
        m_missions.Add(m);
      }
    }
    saved = list.Save();
  }
  if (saved) {
    StartNextMission();
    Post(0, id);
  }
  return 1;
}

// The state is saved before the request is cancelled, and the name is copied, as the record
// pointer is good only under the lock. The segment is not removed here, so a later start can go on
// from it.
int CKVMDDataVMP::PauseCity(int32_t id) {
  CKVDCUserdat& list = m_pConfig->m_userdat;
  CVString name;
  {
    CVMutexLock lock(list.m_mutex);
    CKVDCUserdatRecord* r = list.FindById(id);
    if (!r) return 0;
    r->m_local.d = 3;
    if (!list.Save()) return 1;
    name = r->m_local.p;
  }
  while (m_missions.Remove(name, 8)) {
  }
  if (CancelPackageMission(&name)) StartNextMission(1);
  Post(0, id);
  return 1;
}

// Answers 1 when at least one city was removed. With message 0 the removal is not posted.
int CKVMDDataVMP::RemoveCities(int32_t id, int message) {
  std::vector<int32_t> ids;
  std::vector<CKVDCDirectoryRecord> leaves;
  if (DirectoryLeaves(id, leaves)) {
    for (auto& leaf : leaves) ids.push_back(leaf.m_nId);
  } else {
    ids.push_back(id);  // a listed city the directory no longer names
  }
  CKVDCUserdat& list = m_pConfig->m_userdat;
  int removed = 0, cancelled = 0;
  for (int32_t leafId : ids) {
    CVString name;
    {
      CVMutexLock lock(list.m_mutex);
      CKVDCUserdatRecord* r = list.FindById(leafId);
      if (!r) continue;
      name = r->m_local.p;
    }
    while (m_missions.Remove(name, 8)) {
    }
    // The request stops before its files go.
    cancelled |= CancelPackageMission(&name);
    CVMutexLock lock(list.m_mutex);
    // Another thread may have removed the city while the list was unlocked.
    if (!list.FindById(leafId)) continue;
    // The reader must not keep the package open while its record is being removed.
    CloseReaderIf(name);
    list.Remove(leafId, 1);
    removed = 1;
  }
  if (cancelled) StartNextMission(1);
  if (removed && message) Post(0, id);
  return removed;
}

int CKVMDDataVMP::RemoveAll() {
  // The queue is emptied before the cancel, so that StartNextMission below does not pick another
  // package from it.
  m_missions.RemoveKind(8);
  int cancelled = CancelPackageMission(nullptr);
  CKVDCUserdat& list = m_pConfig->m_userdat;
  {
    CVMutexLock lock(list.m_mutex);
    {
      std::lock_guard<std::mutex> frame(m_mutexFrame);
      m_frame.Close();
    }
    list.RemoveAll();
  }
  m_pConfig->m_wifilog.ClearAndSave();
  if (cancelled) StartNextMission(1);
  Post(0, 0);
  return 1;
}

// Copies the mission before the cancel clears it, then puts it back at the head of the queue, so
// that it comes first when command 212 lifts the hold. Passing the name spares another package
// that took its place in between.
int CKVMDDataVMP::SuspendDownloads() {
  m_missions.SetHeldKind(8);
  CKVDBMission current;
  {
    CVMutexLock guard(m_mutexMission);
    current = m_curMission;
  }
  int cancelled = current.m_nKind == 8 && CancelPackageMission(&current.m_strName);
  if (cancelled) {
    CKVDCUserdat& list = m_pConfig->m_userdat;
    int32_t id = 0;
    int saved = 0;
    {
      CVMutexLock lock(list.m_mutex);
      if (CKVDCUserdatRecord* r = list.FindByName(current.m_strName)) {
        r->m_local.d = 3;
        id = r->m_local.i;
        saved = list.Save();
      }
    }
    if (saved) {
      m_missions.AddFront(current);
      Post(0, id);
    }
  }
  StartNextMission(cancelled);
  return 1;
}

// Chooses packages by mode: 0 takes those without an update whose state is not 1, 2 or 4; 1 takes
// those with an update whose state is not 1 or 2; 2 takes state 8, which StopAll(1) leaves; 3
// takes state 6, which a failed request leaves.
int CKVMDDataVMP::StartAll(int mode) {
  CKVDCUserdat& list = m_pConfig->m_userdat;
  {
    CVMutexLock lock(list.m_mutex);
    std::vector<int> changed;
    for (int k = 0; k < list.m_arrRecords.GetSize(); ++k) {
      CKVDCUserdatRecord& r = list.m_arrRecords[k];
      CKVDCUserdatElement& e = r.m_local;
      bool change = false;
      switch (mode) {
        case 0: change = e.d != 1 && e.d != 2 && e.d != 4 && e.u == 0; break;
        case 1: change = e.d != 1 && e.d != 2 && e.u == 1; break;
        case 2: change = e.d == 8; break;
        case 3: change = e.d == 6; break;
        default: break;
      }
      if (!change) continue;
      e.d = 2;
      if (mode == 1) {
        e.u = 0;
        if (r.m_nFormat == kFormat) {
          e.v = r.m_server.v;
          e.s = r.m_server.s;
          e.r = 0;
        }
      }
      changed.push_back(k);
    }
    if (changed.empty()) return 0;
    // Saved before queueing, so a failed save starts nothing. The indexes stay good because the
    // lock is held throughout.
    if (!list.Save()) return 1;
    for (int k : changed) {
      CKVDCUserdatRecord& r = list.m_arrRecords[k];
      CKVDBMission m;
      if (!r.BuildMission(m, r.m_nFormat, 1)) continue;
      while (m_missions.Remove(m.m_strName, 8)) {
      }
      m_missions.Add(m);
    }
  }
  StartNextMission();
  Post(0, -1);
  return 1;
}

// Changes states 1 and 2, those of packages being fetched or queued. Mode 1 leaves 8, by which
// StartAll(2) finds them again; mode 2 leaves 7, and other modes leave 3 as PauseCity does.
int CKVMDDataVMP::StopAll(int mode) {
  m_missions.RemoveKind(8);
  int cancelled = CancelPackageMission(nullptr);
  CKVDCUserdat& list = m_pConfig->m_userdat;
  int changed = 0, saved = 0;
  {
    CVMutexLock lock(list.m_mutex);
    for (int k = 0; k < list.m_arrRecords.GetSize(); ++k) {
      CKVDCUserdatElement& e = list.m_arrRecords[k].m_local;
      if (e.d != 1 && e.d != 2) continue;
      e.d = mode == 2 ? 7 : mode == 1 ? 8 : 3;
      changed = 1;
    }
    if (changed) saved = list.Save();
  }
  if (changed && saved) {
    StartNextMission(cancelled);
    Post(0, -1);
  } else if (cancelled) {
    // No new state was saved, yet the cancel ended the running request, so the queue has to be
    // moved on.
    StartNextMission(1);
  }
  return changed;
}

// ---- import ----

int CKVMDDataVMP::InstallPackage(const CVString& found, const CVString& p) {
  CVString target = m_strVmpPath + p + ".dat";
  CVString copy = target + "_svc";
  if (found != copy) {
    // Clears the name for the rename, which takes the file out of the place where it was found.
    CVFile::Remove(copy);
    if (CVFile::Rename(found, copy) != 1) return 0;
  }
  std::lock_guard<std::mutex> frame(m_mutexFrame);
  // Closed directly, as CloseReaderIf would lock m_mutexFrame a second time. The lock is held
  // until the new file is in place, so no lookup opens the package halfway.
  if (m_frame.OpenName() == p) m_frame.Close();
  if (!vdc::InstallServerCopy(m_strVmpPath, p + ".dat")) return 0;
  CVFile::Remove(target + "_seg");
  return 1;
}

// Call with m_mutexImport held. Mode 1 takes files from the import folder and reports 101 with the
// number found, 102 with the running count and 6 at the end; mode 0 takes finished downloads from
// the package folder and reports each installed city with 0. The answer is the number installed.
int CKVMDDataVMP::ImportPass(int mode, int removeBad) {
  // Release may run meanwhile (it drops the configuration and the folders):
  // the pass works on what it found at its start.
  CVString folder;
  CKVDCConfig* config = nullptr;
  {
    std::lock_guard<std::mutex> frame(m_mutexFrame);
    if (m_strVmpPath.IsEmpty()) return 0;
    folder = mode == 1 ? m_strImportPath : m_strVmpPath;
    config = m_pConfig;
  }
  if (folder.IsEmpty() || !config) return 0;
  CVArray<CVString, CVString&> files;
  int found = CVFile::EnumFiles(folder, CVString(".dat_svc"), files);
  if (found < 1) {
    if (mode == 1) Post(6, 0);
    return 0;
  }
  if (mode == 1) Post(101, found);
  CKVDCUserdat& list = config->m_userdat;
  int count = 0;
  for (int k = 0; k < files.GetSize(); ++k) {
    CVString path = folder + files[k];
    uint32_t length = 0;
    unsigned char header[256];
    bool readable = false;
    {
      CVFile f;
      if (f.Open(path, CVFile::modeRead)) {
        length = f.GetLength();
        // The fields used below lie between offsets 52 and 112, so a file too short for the
        // 256-byte header is refused.
        readable = length > 255 && f.Read(header, 256) == 256 && VMDReadU32(header + 56) == 1000;
      }
    }
    if (!readable) {
      if (removeBad) CVFile::Remove(path);
      continue;
    }
    int32_t cityId = static_cast<int32_t>(VMDReadU32(header + 52));
    // Checked before the queue is touched, so a damaged file does not displace a running download.
    if (!vdc::CheckStoredDigest(path, 0, 32, true)) {
      if (mode == 0) {
        int32_t listedId = -1;
        {
          CVMutexLock lock(list.m_mutex);
          if (CKVDCUserdatRecord* r = list.FindById(cityId)) {
            // Only a listed city can show the failure, and only in mode 0; in mode 1 a damaged
            // file leaves the list unchanged.
            r->m_local.d = 5;
            if (!list.Save()) break;
            listedId = cityId;
          }
        }
        if (listedId != -1) Post(0, cityId);
      }
      if (removeBad) CVFile::Remove(path);
      continue;
    }
    CKVDCDirectoryRecord city;
    {
      CKVDCDirectory& dir = config->m_directory;
      CVMutexLock guard(dir.m_mutex);
      // Name, level and position are taken from the directory, so a city it does not name is
      // passed over.
      CKVDCDirectoryRecord* r = dir.FindCity(cityId);
      if (!r) continue;
      city = *r;
    }
    const CVString& p = city.m_strPinyin;
    if (!vdc::IsSafePackageName(p)) continue;
    while (m_missions.Remove(p, 8)) {
    }
    // Done before the list is locked, as both calls take m_mutexMission.
    if (CancelPackageMission(&p)) StartNextMission(1);
    bool stop = false;
    {
      CVMutexLock lock(list.m_mutex);
      CKVDCUserdatRecord* r = list.FindById(cityId);
      // A record in another format is left as it is, along with the file found.
      if (r && r->m_nFormat != kFormat) continue;
      // The file goes into place first; the list follows only a success.
      if (!InstallPackage(path, p)) continue;
      CKVDCUserdatRecord fresh;
      if (!r) {
        list.m_arrRecords.InsertAt(0, fresh);
        // r was null, so it is pointed at the record inside the array; changes to fresh would not
        // reach the list.
        r = &list.m_arrRecords[0];
      }
      CKVDCUserdatElement& e = r->m_local;
      e.i = city.m_nId;
      e.n = city.m_strName;
      e.p = city.m_strPinyin;
      e.h = city.m_strHead;
      e.l = city.m_nLevel;
      e.x = city.m_nX;
      e.y = city.m_nY;
      e.v = static_cast<int32_t>(VMDReadU32(header + 60));
      e.s = static_cast<int32_t>(length);
      e.r = 100;
      e.d = 4;
      // Set takes left, top, right, bottom, as AddCities passes them, so top is read from offset
      // 108 and bottom from 100.
      r->m_rcBound.Set(static_cast<int32_t>(VMDReadU32(header + 96)), static_cast<int32_t>(VMDReadU32(header + 108)),
                       static_cast<int32_t>(VMDReadU32(header + 104)), static_cast<int32_t>(VMDReadU32(header + 100)));
      r->m_nFormat = kFormat;
      // The server half follows the local one, so the package does not count as outdated right
      // after its import.
      r->m_server.i = e.i;
      r->m_server.n = e.n;
      r->m_server.p = e.p;
      r->m_server.h = e.h;
      r->m_server.l = e.l;
      r->m_server.x = e.x;
      r->m_server.y = e.y;
      r->m_server.v = e.v;
      r->m_server.s = e.s;
      r->RefreshState();
      stop = !list.Save();
    }
    // A list that cannot be saved ends the pass, and the file just installed is not counted.
    if (stop) break;
    ++count;
    if (mode == 0) Post(0, cityId);
    else Post(102, count);
  }
  if (mode == 1) Post(6, count);
  return count;
}

// m_mutexImport lets one pass run at a time, as both a finished download and a command can start
// one. In mode 1 the count returned is that of the import folder alone.
int CKVMDDataVMP::ImportPackages(int mode, int removeBad) {
  if (mode != 0 && mode != 1) return 0;
  int count;
  {
    std::lock_guard<std::mutex> guard(m_mutexImport);
    count = ImportPass(mode, removeBad);
  }
  // Finished downloads waiting in the package folder are installed too.
  if (mode == 1) {
    std::lock_guard<std::mutex> guard(m_mutexImport);
    ImportPass(0, removeBad);
  }
  return count;
}

}  // namespace _kestu_framework
