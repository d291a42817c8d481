/*
 * Downloads one traffic package per city, checks its digest and then serves single unit records
 * out of it by key. A city enters through SelectCity or Download and waits in the mission queue.
 * SendNext sends one request at a time, Update passes the answer to OnData, and OnData appends it
 * to the segment file, lists the package and verifies it at the end. ReadUnit goes the other way:
 * tile to city, city to an open reader, reader to the bytes. The city number doubles as the
 * request's caller id, so events for a city other than the current one are ignored.
 */
#include "map/engine/dev/src/app/map/data/traffic/VIDDataVMP.h"

#include <cstring>

#include "map/engine/dev/inc/vi/vos/VCMMap.h"
#include "map/engine/dev/inc/vi/vos/VCom.h"
#include "map/engine/dev/inc/vi/vos/VMem.h"
#include "map/engine/dev/src/app/map/data/answer/VDAnswer.h"
#include "map/engine/dev/src/app/map/data/config/DataUrlBuilder.h"
#include "map/engine/dev/src/app/map/data/config/VDCConfig.h"
#include "map/engine/dev/src/vi/com/http/VHttpClientPool.h"
#include "map/engine/dev/src/vi/com/util/MD5.h"

namespace _kestu_framework {

using _kestu_vi::CVFile;
using _kestu_vi::CVMutexLock;

namespace {

// Also the base of the record offsets, and the size a segment must exceed before a download counts
// as resumed.
constexpr size_t kHeader = 152;
// Three slices of 204800 make 614400, so in any longer body the three slices cannot overlap.
constexpr int64_t kWholeDigest = 614400;
constexpr int64_t kSlice = 204800;

// Three bytes per character are the most a 16-bit unit takes in UTF-8, plus one for the end. A
// conversion that yields nothing gives an empty string.
std::string Utf8(const CVString& s) {
  std::string out(static_cast<size_t>(s.GetLength()) * 3 + 1, '\0');
  int n = _kestu_vi::CVCMMap::UnicodeToUtf8Buffer(s, out.data(), static_cast<int>(out.size()));
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return out;
}

// Seek takes an int, so offsets beyond 0x7FFFFFFF are refused rather than wrapped. A short read
// counts as a failure, so callers never work on a half-filled buffer.
bool ReadAt(CVFile& f, int64_t at, void* out, int64_t n) {
  if (at < 0 || n < 0 || at > 0x7FFFFFFF) return false;
  f.Seek(static_cast<int>(at), 0);
  return f.Read(out, static_cast<unsigned>(n)) == static_cast<unsigned>(n);
}

}  // namespace

// "12_345_678" gives level 12, x 345 and y 678, because atoi stops at the underscore. Without two
// underscores the outputs are left untouched, so callers must test the result first.
bool VIDParseUnitKey(const CVString& key, int& level, int& x, int& y) {
  std::string k = Utf8(key);
  size_t a = k.find('_');
  if (a == std::string::npos) return false;
  size_t b = k.find('_', a + 1);
  if (b == std::string::npos) return false;
  level = std::atoi(k.c_str());
  x = std::atoi(k.c_str() + a + 1);
  y = std::atoi(k.c_str() + b + 1);
  return true;
}

// All fields are reset before the check, so a failed read leaves present false and nothing of an
// earlier package behind.
bool CTrafficPackageHeader::Read(const unsigned char* b, size_t length) {
  *this = CTrafficPackageHeader();
  if (!b || length < kHeader) return false;
  const char* text = reinterpret_cast<const char*>(b + 32);
  // The name field may fill all 32 bytes without a terminator, hence the bounded length.
  name.assign(text, strnlen(text, 32));
  fv = VDReadI16(b + 64);
  gv = VDReadI16(b + 66);
  levelCount = VDReadI16(b + 68);
  firstLevel = VDReadI16(b + 70);
  indexCount = VDReadI16(b + 72);
  // The bound is stored as left, bottom, right, top, while OnData passes CVRect left, top, right,
  // bottom.
  left = VDReadI32(b + 74);
  bottom = VDReadI32(b + 78);
  right = VDReadI32(b + 82);
  top = VDReadI32(b + 86);
  // The digest is fixed-width text with no terminator, so its length is given explicitly.
  digest.assign(reinterpret_cast<const char*>(b + 120), 32);
  present = true;
  return true;
}

// ---- one package ----

int CTrafficOfflineDataFileReader::Open(const CVString& folder, int city) {
  // The mission serves here just to derive the file path; kind and name must match PackageMission,
  // or the reader would look for another file than the download wrote. Open expects a fresh
  // reader, since levels and index are appended to the vectors.
  CKVDBMission m;
  m.m_nKind = 25;
  m.m_strName.Format("%d", city);
  if (!m_file.Open(m.ServerCopyPath(folder), CVFile::modeRead)) return 0;
  m_nFileLength = m_file.GetLength();
  unsigned char head[kHeader];
  if (!ReadAt(m_file, 0, head, kHeader) || !m_header.Read(head, kHeader)) return 0;
  // Checked before the table is sized: a negative count would turn into a huge size_t. With 8
  // levels and the largest 16-bit index count, 32767, the table is 96 + 131068 bytes at most.
  if (m_header.levelCount < 0 || m_header.levelCount > 8 || m_header.indexCount < 0) return 0;
  std::vector<unsigned char> table(12 * static_cast<size_t>(m_header.levelCount) +
                                   4 * static_cast<size_t>(m_header.indexCount));
  // A truncated file is refused here, before any entry is parsed.
  if (kHeader + table.size() > m_nFileLength ||
      !ReadAt(m_file, kHeader, table.data(), static_cast<int64_t>(table.size())))
    return 0;
  // Entries are 12 bytes each and are decoded field by field, so the layout of Level in memory
  // does not matter.
  for (int i = 0; i < m_header.levelCount; ++i) {
    const unsigned char* e = table.data() + 12 * i;
    m_levels.push_back({VDReadU16(e), VDReadU16(e + 2), VDReadU16(e + 4), VDReadU16(e + 6), VDReadI32(e + 8)});
  }
  // The index follows the level table directly, so its position depends on the level count.
  const unsigned char* index = table.data() + 12 * m_header.levelCount;
  for (int i = 0; i < m_header.indexCount; ++i) m_index.push_back(VDReadI32(index + 4 * i));
  return 1;
}

// Finds the record through level table and index, and takes its length from where the next record
// begins. On failure the outputs are untouched; on success the caller owns the buffer and frees it
// with CVMem::Deallocate.
int CTrafficOfflineDataFileReader::ReadUnit(const CVString& key, void** bytes, int* length) {
  int level, x, y;
  if (!bytes || !length || !VIDParseUnitKey(key, level, x, y) || m_levels.empty()) return 0;
  // Levels are consecutive from firstLevel: with a first level of 10, level 12 is row 2. The
  // 64-bit type keeps extreme key values from overflowing.
  int64_t row = int64_t{level} - m_header.firstLevel;
  if (row < 0 || row >= static_cast<int64_t>(m_levels.size())) return 0;
  const Level& e = m_levels[static_cast<size_t>(row)];
  int64_t dx = int64_t{x} - e.x0, dy = int64_t{y} - e.y0;
  // Column dx holds h slots: dy = h would be the next column's first.
  if (dx < 0 || dx >= e.w || dy < 0 || dy >= e.h) return 0;
  // start is a byte position, so its distance from the first level's start divided by 4 is the
  // number of index slots before this level. With starts 100 and 500, h 10, dx 2 and dy 3, the
  // slot is 100 + 20 + 3 = 123.
  int64_t slot = (int64_t{e.start} - m_levels[0].start) / 4 + dx * e.h + dy;
  if (slot < 0 || slot >= static_cast<int64_t>(m_index.size())) return 0;
  int64_t offset = m_index[static_cast<size_t>(slot)];
  if (offset < 1) return 0;
  // Records carry no length here: one ends where the next slot with a positive offset begins, and
  // the last one ends with the file. An index of 1000, 0, 0, 1600 gives slot 0 a length of 600.
  int64_t end = int64_t{m_nFileLength} - static_cast<int64_t>(kHeader);
  for (size_t k = static_cast<size_t>(slot) + 1; k < m_index.size(); ++k)
    if (m_index[k] > 0) {
      end = m_index[k];
      break;
    }
  int64_t n = end - offset;
  // Offsets that do not ascend give a length below 1 and are refused, as is a record reaching past
  // the end of the file.
  if (n < 1 || static_cast<int64_t>(kHeader) + offset + n > m_nFileLength) return 0;
  void* p = _kestu_vi::CVMem::Allocate(static_cast<unsigned>(n), __FILE__, __LINE__);
  if (!p) return 0;
  // The buffer is handed over after a complete read; until then it belongs to this method and is
  // freed here.
  if (!ReadAt(m_file, static_cast<int64_t>(kHeader) + offset, p, n)) {
    _kestu_vi::CVMem::Deallocate(p);
    return 0;
  }
  *bytes = p;
  *length = static_cast<int>(n);
  return 1;
}

// Readers opened from an earlier folder are dropped, as they would go on serving its files.
int CTrafficOfflineDataFileManager::Init(const CVString& folder, CKVDCConfig* holder) {
  if (folder.IsEmpty() || !holder) return 0;
  m_strFolder = folder;
  m_pConfig = holder;
  m_mapReaders.clear();
  return 1;
}

// The tile decides the city, and the city's reader is opened on first use and then kept. An open
// reader holds its file open until CloseAll.
int CTrafficOfflineDataFileManager::ReadUnit(const CVString& key, void** bytes, int* length) {
  int level, x, y;
  if (!m_pConfig || !VIDParseUnitKey(key, level, x, y)) return 0;
  int32_t city = m_pConfig->m_traffic.FindByTile(level, x, y);
  if (city < 0) return 0;
  uint16_t slot = static_cast<uint16_t>(city);
  auto it = m_mapReaders.find(slot);
  if (it == m_mapReaders.end()) {
    auto reader = std::make_unique<CTrafficOfflineDataFileReader>();
    // A reader that fails to open is not kept, so a package that arrives later is found by the
    // next call.
    if (!reader->Open(m_strFolder, city)) return 0;
    it = m_mapReaders.emplace(slot, std::move(reader)).first;
  }
  return it->second->ReadUnit(key, bytes, length);
}

// ---- the packages ----

CKVIDDataVMP::CKVIDDataVMP() {
  // The mutexes exist before the client is taken. The pool may give no client, which is why the
  // other methods test the pointer.
  m_mutexDownload.Create();
  m_mutexRecords.Create();
  m_mutexReaders.Create();
  VDPooledClient c = VDTakePooledClient();
  m_pHttpClient = c.client;
  m_pHttpClientPool = c.pool;
}

CKVIDDataVMP::~CKVIDDataVMP() {
  VDPooledClient c{m_pHttpClient, m_pHttpClientPool};
  VDReturnPooledClient(c, this);  // waits for a broadcast under way
  m_pHttpClient = nullptr;
  m_pHttpClientPool = nullptr;
}

// Takes the readers' lock before the download lock, the order the other methods rely on.
int CKVIDDataVMP::Init(const CVString& vmpRoot, CKVDCConfig* holder) {
  if (vmpRoot.IsEmpty() || !holder) return 0;
  CVMutexLock readers(m_mutexReaders);
  CVMutexLock download(m_mutexDownload);
  m_strFolder = vmpRoot + CVString("traffic/");
  m_pConfig = holder;
  if (!CVFile::IsDirExist(m_strFolder)) CVFile::CreateDirectory(m_strFolder);
  m_readers.Init(m_strFolder, holder);
  if (m_pHttpClient) {
    m_pHttpClient->SetKeepAlive(1);
    // Detaching first keeps the observer registered once when Init runs again.
    m_pHttpClient->DetachHttpEventObserver(this);
    m_pHttpClient->AttachHttpEventObserver(this);
    // Update drops events whose request type is not this one.
    m_pHttpClient->SetRequestType(109);
    m_pHttpClient->SetTimeOut(10000);
    m_pHttpClient->SetMultiSocketDownload(0, 204800);  // one GET, resumed by its own Range
  }
  m_nCity = 0;
  m_curMission.Clear();
  return 1;
}

int CKVIDDataVMP::Retries() {
  CVMutexLock guard(m_mutexDownload);
  return m_nRetries;
}

// The list's pointer holds just while its lock does, so the record is copied out.
int CKVIDDataVMP::FindRecord(int city, CKVDCTrafficRecord& out) {
  CVMutexLock guard(m_mutexRecords);
  CKVDCTrafficRecord* r = m_pConfig ? m_pConfig->m_traffic.Find(city) : nullptr;
  if (!r) return 0;
  out = *r;
  return 1;
}

// An empty string means that no URL could be built; Download and OnData queue nothing then.
CVString CKVIDDataVMP::GeoUrl(int city) {
  CVString url;
  CDataUrlBuilder builder;
  return builder.GetGeoTrafficUrl(url, city, 12, 0) ? url : CVString();
}

// The name is the plain decimal city number. SendNext parses it back into the city, and the file
// paths and queue removals depend on it.
CKVDBMission CKVIDDataVMP::PackageMission(int city) {
  CKVDBMission m;
  m.m_nKind = 25;
  m.m_strName.Format("%d", city);
  return m;
}

// A non-null arg is read as an int before the code is looked at, so it must point to one for every
// code. Null reads as -1, which matches neither 213 nor 214.
int CKVIDDataVMP::Command(int code, void* arg) {
  int value = arg ? *static_cast<int*>(arg) : -1;
  switch (code) {
    case 102:
      if (arg) SelectCity(value);
      return 0;
    case 213:
      if (value == 2) {
        m_bEnabled = 1;
        // Before a city is chosen this is -1, which Download refuses.
        Download(m_nSelectedCity);
      }
      return 0;
    case 214:
      if (value != 2) return 0;
      m_bEnabled = 0;
      return Stop();
    case 401:
      Reset();
      return 0;
    default:
      return 0;
  }
}

// Downloading is enabled even when the city is then turned down for having no traffic bit in the
// directory.
int CKVIDDataVMP::SelectCity(int city) {
  m_bEnabled = 1;
  if (!m_pConfig) return 0;
  bool traffic = false;
  {
    // The directory lock covers the lookup alone and is released before Download takes its own
    // locks.
    CVMutexLock guard(m_pConfig->m_directory.m_mutex);
    CKVDCDirectoryRecord* record = m_pConfig->m_directory.FindCity(city);
    traffic = record && (record->m_nTraffic & 1);
  }
  if (!traffic) return 0;
  m_nSelectedCity = city;
  // The city goes to the front of the queue and the national package to the back. Download(0) does
  // not cancel a request under way, so it cannot push the city out.
  Download(city);
  Download(0);
  return 1;
}

// Queues a city's package and tries to send it. The result 1 means queued, not sent; 0 means a
// finished package, the same city already under way, or no usable URL.
int CKVIDDataVMP::Download(int city) {
  if (city < 0 || !m_pConfig) return 0;
  {
    CVMutexLock guard(m_mutexRecords);
    CKVDCTrafficRecord* r = m_pConfig->m_traffic.Find(city);
    // Flag 1 is set by OnData after the digest has matched; such a package is not fetched again.
    if (r && r->flag == 1) return 0;
  }
  CKVDBMission m = PackageMission(city);
  m.m_strUrl = GeoUrl(city);
  m.m_nDoneBytes = 0;
  if (m.m_strUrl.IsEmpty()) return 0;
  bool cancelled = false;
  {
    CVMutexLock guard(m_mutexDownload);
    // A newly chosen city displaces another city's download, while the national package waits its
    // turn. m_bAwaiting is tested too, because the client may look idle before its end has been
    // handled.
    if (m_pHttpClient && (m_bAwaiting || m_pHttpClient->IsBusy()) && city != 0) {
      if (m_nCity == city) return 0;
      CancelLocked();
      cancelled = true;
    }
  }
  // Removing an earlier entry first keeps one mission per city in the queue and lets a repeated
  // choice move to the front.
  m_missions.Remove(m.m_strName, 25);
  if (city == 0)
    m_missions.Add(m);
  else
    m_missions.AddFront(m);
  // A cancelled request reports nothing, so nothing else would send this one.
  SendNext(cancelled);
  return 1;
}

// Takes the next mission and resumes it from its segment. The download lock is held throughout, so
// an event handler sees either the old request or the complete new state.
int CKVIDDataVMP::SendNext(bool afterCancel) {
  CVMutexLock guard(m_mutexDownload);
  if (!m_pHttpClient || m_bAwaiting || (!afterCancel && m_pHttpClient->IsBusy())) return 0;
  CKVDBMission m;
  if (!m_missions.PopNext(m) || !m.IsValid()) return 0;
  m_curMission = m;
  // This number is sent as the caller id, and OnData and Update compare it with what comes back.
  m_nCity = std::atoi(Utf8(m.m_strName).c_str());
  m_pHttpClient->ClearHeaders();
  m_header = CTrafficPackageHeader();
  m_pHttpClient->SetUseGzip(0);
  m_curMission.GetSegmentSize(m_strFolder);
  CVString range;
  // With 5000 bytes done the header reads "bytes=5000-", with none "bytes=0-".
  range.Format("bytes=%d-", static_cast<int>(m_curMission.m_nDoneBytes));
  m_pHttpClient->AddHeader(CVString("Range"), range);
  // Above 152 bytes the header is already in the segment and its record was listed earlier, so
  // OnData must not parse one from the answer. At exactly 152 the header is loaded from disk below
  // and parsed at the next data event.
  m_bResumed = m_curMission.m_nDoneBytes > kHeader ? 1 : 0;
  m_headerBytes.clear();
  if (m_curMission.m_nDoneBytes >= 1 && !m_bResumed) {
    // A short segment: the header continues with the bytes to come.
    CVFile f;
    m_headerBytes.resize(m_curMission.m_nDoneBytes);
    if (!f.Open(m_curMission.SegmentPath(m_strFolder), CVFile::modeRead) ||
        !ReadAt(f, 0, m_headerBytes.data(), static_cast<int64_t>(m_headerBytes.size())))
      m_headerBytes.clear();
  }
  {
    // The records lock is taken inside the download lock, as the lock order demands.
    CVMutexLock records(m_mutexRecords);
    CVString md5 = m_pConfig ? m_pConfig->m_traffic.GetMd5(m_nCity) : CVString();
    if (md5.GetLength() == 32) m_pHttpClient->AddHeader(CVString("CheckCode"), md5);
  }
  // Each new request may follow one redirect and be repeated once.
  m_bRedirected = m_bRepeated = 0;
  // While stopped nothing goes out; command 213 queues the selected city again.
  if (!m_bEnabled) return 0;
  // Set before the request leaves, so no second one can be sent until Update or a cancel clears
  // it.
  m_bAwaiting = true;
  return m_pHttpClient->RequestGet(m_curMission.m_strUrl, static_cast<unsigned>(m_nCity), 0, 1);
}

// Since a cancelled request brings no closing event, the awaiting flag has to be cleared here, or
// SendNext would refuse for good.
void CKVIDDataVMP::CancelLocked() {
  if (m_pHttpClient) m_pHttpClient->CancelRequest();
  m_bAwaiting = false;
  m_header = CTrafficPackageHeader();
}

// The queue and the segment file stay, so a later download can resume.
int CKVIDDataVMP::Stop() {
  CVMutexLock guard(m_mutexDownload);
  CancelLocked();
  return 1;
}

// Stops at the first file that cannot be removed. OnData then keeps the record, so the package
// stays listed and can be tried again.
bool CKVIDDataVMP::DeleteFiles(int city) {
  CKVDBMission m = PackageMission(city);
  for (const CVString& path : {m.SegmentPath(m_strFolder), m.ServerCopyPath(m_strFolder)})
    if (CVFile::IsFileExist(path) && !CVFile::Remove(path)) return false;
  return true;
}

void CKVIDDataVMP::DeleteAllPackages() {
  // Closed first, because on some platforms an open file cannot be deleted.
  m_readers.CloseAll();
  CVMutexLock guard(m_mutexRecords);
  if (!m_pConfig) return;
  for (int k = 0; k < m_pConfig->m_traffic.m_arrRecords.GetSize(); ++k)
    DeleteFiles(m_pConfig->m_traffic.m_arrRecords[k].id);
  m_pConfig->m_traffic.RemoveAll();
}

void CKVIDDataVMP::Reset() {
  {
    // Released before the readers' lock is taken: holding both in this order would run against
    // Init and could deadlock.
    CVMutexLock guard(m_mutexDownload);
    CancelLocked();
  }
  CVMutexLock guard(m_mutexReaders);
  m_mapServedKeys.clear();
  DeleteAllPackages();
}

// The return value is 0 either way, so callers look at *bytes. A key served from a package is
// remembered for OnUnitStored.
int CKVIDDataVMP::ReadUnit(const CVString& key, void** bytes, int* length) {
  if (!bytes || !length) return 0;
  *bytes = nullptr;
  *length = 0;
  CVMutexLock readers(m_mutexReaders);
  int found;
  {
    // The tile lookup walks the package list, hence the second lock.
    CVMutexLock records(m_mutexRecords);
    found = m_readers.ReadUnit(key, bytes, length);
  }
  if (found) m_mapServedKeys.insert(Utf8(key));
  return 0;
}

// Acts when a unit that was served from a package has since been stored: the packages are deleted
// and the selected city is fetched anew. Keys not served from a package change nothing.
void CKVIDDataVMP::OnUnitStored(const CVString& key) {
  bool again = false;
  {
    CVMutexLock readers(m_mutexReaders);
    if (!m_mapServedKeys.count(Utf8(key))) return;
    m_mapServedKeys.clear();
    // During a download the packages stay, and the remembered keys are forgotten all the same.
    if (m_pHttpClient && !m_pHttpClient->IsBusy()) {
      // This empties the list as well, so the Download below is not stopped by a finished flag.
      DeleteAllPackages();
      again = true;
    }
  }
  if (again) Download(m_nSelectedCity);
}

bool CKVIDDataVMP::DeleteOlderThan(int gv) {
  bool any = false;
  auto& list = m_pConfig->m_traffic.m_arrRecords;
  // Runs backwards, because Remove shifts the entries behind the removed one.
  for (int k = list.GetSize() - 1; k >= 0; --k) {
    // With a new gv of 8, packages of 7 go and packages of 8 stay.
    if (list[k].gv >= gv) continue;
    int id = list[k].id;
    if (id == m_nCity)
      CVFile::Remove(PackageMission(id).ServerCopyPath(m_strFolder));  // its segment is being written
    else
      DeleteFiles(id);
    m_pConfig->m_traffic.Remove(id);
    any = true;
  }
  return any;
}

// Takes one piece of an answer: completes the header, lists the package, appends to the segment
// and verifies after the last piece. It returns -1 for another city's answer, a failed write or a
// failed digest.
int CKVIDDataVMP::OnData(const unsigned char* data, unsigned length, unsigned serial, bool final) {
  // The readers' lock comes before the download lock, so closing the readers has to wait until the
  // latter is released.
  bool closeReaders = false;
  int result = 0;
  {
    CVMutexLock guard(m_mutexDownload);
    if (serial != static_cast<unsigned>(m_nCity) || !m_pConfig) return -1;
    {
      CVMutexLock records(m_mutexRecords);
      auto& list = m_pConfig->m_traffic.m_arrRecords;
      // Keeps the list short: with six records the last one's package goes, at most one per data
      // event.
      if (list.GetSize() > 5) {
        int last = list[list.GetSize() - 1].id;
        if (DeleteFiles(last)) m_pConfig->m_traffic.Remove(last);
      }
    }
    // The header may be split over several pieces: after one of 100 bytes, 52 are taken from the
    // next.
    if (data && length && m_headerBytes.size() < kHeader)
      m_headerBytes.insert(m_headerBytes.end(), data, data + std::min<size_t>(length, kHeader - m_headerBytes.size()));
    // The present flag lets this run once per download. In a resumed answer the collected bytes
    // come from past the header, so they are not parsed.
    if (!m_bResumed && !m_header.present && m_headerBytes.size() >= kHeader &&
        m_header.Read(m_headerBytes.data(), m_headerBytes.size())) {
      CVMutexLock records(m_mutexRecords);
      // Runs before the Find below, so an outdated record of this same city is gone and the new
      // one gets added.
      closeReaders = DeleteOlderThan(m_header.gv);
      CKVDCTrafficRecord r;
      r.id = m_nCity;
      r.name = _kestu_vi::CVCMMap::Utf8ToUnicode(m_header.name.data(), static_cast<int>(m_header.name.size()));
      r.bound = _kestu_vi::CVRect(m_header.left, m_header.top, m_header.right, m_header.bottom);
      // Listed but unfinished; the flag becomes 1 once Verify has passed.
      r.flag = 0;
      r.fv = m_header.fv;
      r.gv = m_header.gv;
      // Kept with the record, so SendNext can send it as the CheckCode when the download resumes.
      if (m_pHttpClient) m_pHttpClient->GetCheckCode(r.md5);
      if (!m_pConfig->m_traffic.Find(m_nCity)) m_pConfig->m_traffic.Add(r);
    }
    if (!m_curMission.AppendSegment(m_strFolder, data, static_cast<int>(length), final ? 1 : 0)) {
      CancelLocked();
      result = -1;
    } else if (final) {
      m_header = CTrafficPackageHeader();
      // Verify reads the server copy, so it must follow the final append.
      if (!Verify(m_nCity)) {
        // This queues the package again; Update sends it once the client has been freed.
        Retry(1);
        result = -1;
      } else {
        CVMutexLock records(m_mutexRecords);
        m_pConfig->m_traffic.SetFlag(1, m_nCity, 0);
        m_pConfig->m_traffic.SetMd5(CVString(), m_nCity, 1);
        // After any finished package the national one is queued, unless it is complete. When city
        // 0 itself has just finished, its flag is already 1 and nothing is queued.
        CKVDCTrafficRecord* national = m_pConfig->m_traffic.Find(0);
        if (!national || national->flag != 1) {
          CKVDBMission m = PackageMission(0);
          m.m_strUrl = GeoUrl(0);
          m.m_nDoneBytes = 0;
          m_missions.Remove(m.m_strName, 25);
          if (!m.m_strUrl.IsEmpty()) m_missions.Add(m);
        }
      }
    }
  }
  if (closeReaders) {
    CVMutexLock readers(m_mutexReaders);
    m_readers.CloseAll();
  }
  return result;
}

// Compares the digest text in the header with an MD5 over the body, or over three slices of a long
// one.
int CKVIDDataVMP::Verify(int city) {
  CVFile f;
  if (!f.Open(PackageMission(city).ServerCopyPath(m_strFolder), CVFile::modeRead)) return 0;
  int64_t fileLength = f.GetLength();
  unsigned char head[kHeader];
  if (!ReadAt(f, 0, head, kHeader)) return 0;
  std::string expected(reinterpret_cast<const char*>(head + 120), 32);
  // The computed digest is written in lower case, so the stored one is brought to the same form.
  for (char& c : expected) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  int64_t body = fileLength - static_cast<int64_t>(kHeader);
  using _kestu_vi::MD5;
  MD5::Context ctx;
  MD5::Init(&ctx);
  std::vector<unsigned char> chunk;
  auto add = [&](int64_t at, int64_t n) {
    chunk.resize(static_cast<size_t>(n));
    if (!ReadAt(f, at, chunk.data(), n)) return false;
    MD5::Update(&ctx, chunk.data(), static_cast<unsigned>(n));
    return true;
  };
  // For a file of 900152 bytes the body is 900000, and the slices start at file offsets 152,
  // 300152 and 695352. The order matters, as all three feed one digest.
  bool read = body <= kWholeDigest ? add(kHeader, body)
                                   : add(kHeader, kSlice) && add(static_cast<int64_t>(kHeader) + body / 3, kSlice) &&
                                         add(fileLength - kSlice, kSlice);
  if (!read) return 0;
  unsigned char digest[16];
  MD5::Final(digest, &ctx);
  char hex[33];
  for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
  return expected == std::string(hex, 32) ? 1 : 0;
}

// Called with the download lock held. Reason 1 is a failed digest and drops the server copy;
// reason 0 is a failed transfer and drops the segment. The first two failures queue the package
// again, the third gives up.
void CKVIDDataVMP::Retry(int reason) {
  m_header = CTrafficPackageHeader();
  m_headerBytes.clear();
  if (m_nRetries >= 2) {
    // After a failed transfer the segment and its record are left in place here, so a later
    // Download can resume.
    m_nRetries = 0;  // the download is given up
    if (reason == 1) {
      // An unverified package is never read.
      CVFile::Remove(m_curMission.ServerCopyPath(m_strFolder));
      CVMutexLock records(m_mutexRecords);
      if (m_pConfig) m_pConfig->m_traffic.Remove(m_nCity);
    }
    return;
  }
  ++m_nRetries;
  if (reason == 0)
    m_curMission.RemoveSegment(m_strFolder);
  else
    CVFile::Remove(m_curMission.ServerCopyPath(m_strFolder));
  {
    CVMutexLock records(m_mutexRecords);
    if (m_pConfig) m_pConfig->m_traffic.Remove(m_nCity);
  }
  m_curMission.m_strUrl = GeoUrl(m_nCity);
  m_curMission.m_nDoneBytes = 0;
  // Put at the front to go before other cities; sending is left to the caller's SendNext, which
  // needs the lock this caller holds.
  m_missions.AddFront(m_curMission);
}

// Sorts the client's events into data, end and failure. Each path that ends a request clears
// m_bAwaiting before SendNext, which would otherwise send nothing.
int CKVIDDataVMP::Update(_kestu_vi::CVHttpClient* client, int event, void* data, unsigned int length,
                         _kestu_vi::tagHttpRequestInfo* info) {
  if (!info || info->requestType != 109) return 0;
  VDAnswerEvent e = VDReadAnswerEvent(client, event, data, length);
  unsigned serial = info->callerId;
  switch (e.step) {
    case VDAnswerStep::kData:
    case VDAnswerStep::kComplete: {
      OnData(e.data, e.length, serial, e.step == VDAnswerStep::kComplete);
      if (e.step == VDAnswerStep::kComplete) {
        {
          // The answer is over: the client is freed for the next package,
          // unless a download chosen meanwhile has taken it.
          CVMutexLock guard(m_mutexDownload);
          if (serial == static_cast<unsigned>(m_nCity)) {
            if (client) client->CancelRequest();
            m_bAwaiting = false;
          }
        }
        SendNext();
      }
      return 1;
    }
    case VDAnswerStep::kOther:
      // Of the other events, 1009 alone is handled as a failure.
      if (event != 1009) return 1;
      [[fallthrough]];
    case VDAnswerStep::kFailure:
    case VDAnswerStep::kNoRanges:
    case VDAnswerStep::kRedirect: {
      {
        CVMutexLock guard(m_mutexDownload);
        // A late failure of a displaced city must not cost the current one a retry.
        if (serial != static_cast<unsigned>(m_nCity)) return 1;
        // A followed redirect is still the same request, so m_bAwaiting stays set.
        if (e.step == VDAnswerStep::kRedirect && VDRepeatOnce(client, e, m_bRedirected)) return 1;
        // A server without ranges: the package comes in one piece.
        if (e.step == VDAnswerStep::kNoRanges && VDRepeatOnce(client, e, m_bRepeated)) return 1;
        // The request is over (an error page goes no further).
        if (client) client->CancelRequest();
        m_bAwaiting = false;
        // The segment is removed, so the next attempt starts from byte 0.
        Retry(0);
      }
      // Outside the block above, because SendNext takes the download lock itself.
      SendNext();
      return 1;
    }
    default:
      return 1;
  }
}

}  // namespace _kestu_framework
