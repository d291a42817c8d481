/*
 * Turns the bytes of a traffic answer, or of a single unit record, into road pieces that carry a
 * traffic state. A batch locates the records while the answer is still arriving and raises the
 * shared region stamps from their heads. A parsed unit first builds its blocks from the geometry
 * part, then adds the status part to the piece styles, so ReadGeometry must succeed before
 * ReadStatus. A failure in either step empties the unit. The stamps decide whether a unit's status
 * has been overtaken, and they exist only while some batch or unit is alive.
 */
#include "map/engine/dev/src/app/map/data/traffic/VIDUnit.h"

#include <cstring>
#include <mutex>

#include "map/engine/dev/src/app/map/data/answer/VDAnswer.h"

namespace _kestu_framework {

namespace {

// The lock guards both members; stamps is null exactly while refs is 0, so lookups must test it
// first.
struct StampTable {
  std::mutex lock;
  int refs = 0;
  std::unique_ptr<std::map<int32_t, uint32_t>> stamps;
};

StampTable& Table() {
  static StampTable* t = new StampTable();  // used by threads running at exit
  return *t;
}

uint32_t PartLength(uint32_t v) { return v == 0xFFFFFFFFu ? 0 : v; }

// Only the first six bytes of each ten byte item are used. A key listed twice keeps the later
// stamp, and keys already in the map are overwritten.
void ReadRegions(const unsigned char* items, uint16_t m, std::map<int32_t, uint32_t>& out) {
  for (uint16_t k = 0; k < m; ++k) out[VDReadI16(items + 10 * k)] = VDReadU32(items + 10 * k + 2);
}

}  // namespace

// ---- the region stamp table ----

void CKVIDStampTable::AddRef() {
  StampTable& t = Table();
  std::lock_guard<std::mutex> g(t.lock);
  if (t.refs++ == 0) t.stamps = std::make_unique<std::map<int32_t, uint32_t>>();
}

void CKVIDStampTable::Release() {
  StampTable& t = Table();
  std::lock_guard<std::mutex> g(t.lock);
  // The last holder drops all stamps, so the next AddRef starts from an empty table. The test for
  // refs above 0 keeps an unmatched call from driving the count negative.
  if (t.refs > 0 && --t.refs == 0) t.stamps.reset();
}

int CKVIDStampTable::Raise(int32_t key, uint32_t stamp) {
  StampTable& t = Table();
  std::lock_guard<std::mutex> g(t.lock);
  if (!t.stamps) return 0;
  auto it = t.stamps->find(key);
  if (it != t.stamps->end() && it->second >= stamp) return 0;
  (*t.stamps)[key] = stamp;
  return 1;
}

int CKVIDStampTable::IsNewer(int32_t key, uint32_t stamp) {
  StampTable& t = Table();
  std::lock_guard<std::mutex> g(t.lock);
  if (!t.stamps) return 0;
  auto it = t.stamps->find(key);
  if (it == t.stamps->end()) {
    (*t.stamps)[key] = stamp;
    return 0;
  }
  // An equal stamp is not newer: with 100 in the table a unit stamped 100 stays current, and once
  // Raise stores 120 it is outdated.
  return it->second > stamp ? 1 : 0;
}

CKVIDRecordHead VIDReadHead(const unsigned char* r) {
  CKVIDRecordHead h;
  h.geometryVersion = VDReadU32(r);
  h.statusBits = VDReadU16(r + 4);
  h.statusVersion = VDReadU32(r + 6);
  h.receiveTime = VDReadU32(r + 10);
  // The record holds left, bottom, right, top, so the offsets are not ascending: top at 26 is
  // passed second and bottom at 18 last.
  h.bound = _kestu_vi::CVRect(VDReadI32(r + 14), VDReadI32(r + 26), VDReadI32(r + 22), VDReadI32(r + 18));
  h.kind = VDReadI16(r + 30);
  // Without this mapping an absent part would count as almost 4 GB in Total() and fail the length
  // checks.
  h.statusLength = PartLength(VDReadU32(r + 32));
  h.geometryLength = PartLength(VDReadU32(r + 36));
  h.validity = VDReadI16(r + 40);
  h.regionCount = VDReadU16(r + 42);
  return h;
}

// ---- the batch ----

void CKVIDUnitBatch::Reset() {
  m_arrIDs.clear();
  m_nExpected = m_nCount = m_nEnd = m_nStart = 0;
  std::memset(m_nPosition, 0, sizeof(m_nPosition));
  std::memset(m_nTotal, 0, sizeof(m_nTotal));
  std::memset(m_nStatusLength, 0, sizeof(m_nStatusLength));
  std::memset(m_nGeometryLength, 0, sizeof(m_nGeometryLength));
}

// Positions count from the start of the answer, so each call needs everything received so far, not
// just the new bytes. A head that is short or does not fit leaves the counters as they were.
int64_t CKVIDUnitBatch::Read(const unsigned char* bytes, int64_t length) {
  if (!bytes || length == 0 || m_nExpected < 1 || length < 38) return length;
  char magic[33] = {};
  std::memcpy(magic, bytes, 32);
  if (std::memchr(bytes, 0, 32) == nullptr || std::strcmp(magic, "KESTU") != 0) return length;
  if (VDReadI16(bytes + 32) != 12) return length;
  int64_t n = VDReadU16(bytes + 36);
  // The arrays hold kMaxUnits entries, so this bound must hold before the loop writes to them.
  if (n >= 32768 || n > m_nExpected || n > kMaxUnits || 38 + 4 * n > length) return length;
  m_nCount = static_cast<int>(n);
  // Records from m_nStart up to m_nEnd are those completed by this call. If two of three are whole
  // at first, the range is 0 to 2; when the third arrives it is 2 to 3.
  m_nStart = m_nEnd;
  int64_t tableEnd = 38 + 4 * n;
  for (int64_t i = 0; i < n; ++i) {
    int64_t at = VDReadI32(bytes + 38 + 4 * i);
    if (at < tableEnd || at >= length) break;
    if (at + kVIDRecordHead > length) break;
    CKVIDRecordHead h = VIDReadHead(bytes + at);
    if (at + kVIDRecordHead + 10 * int64_t{h.regionCount} > length) break;
    for (uint16_t k = 0; k < h.regionCount; ++k) {
      const unsigned char* item = bytes + at + kVIDRecordHead + 10 * k;
      // Stamps are raised before the record is known to be complete. Reading the same head again
      // changes nothing, as Raise ignores equal stamps.
      CKVIDStampTable::Raise(VDReadI16(item), VDReadU32(item + 2));
    }
    m_nPosition[i] = at;
    m_nTotal[i] = h.Total();
    m_nStatusLength[i] = h.statusLength;
    m_nGeometryLength[i] = h.geometryLength;
    // The rest of this record has not arrived; its position is noted but it is not counted, and a
    // later call tries it again.
    if (at + h.Total() > length) break;
    // Rereading earlier records must not move the end backwards.
    if (m_nEnd == 0 || m_nEnd <= i) m_nEnd = static_cast<int>(i + 1);
  }
  return length;
}

// True only if the last Read completed at least one further record and m_arrIDs matches the
// expected count.
bool CKVIDUnitBatch::IsReady() const {
  return m_nExpected >= 1 && m_nCount >= 1 && m_nExpected == static_cast<int>(m_arrIDs.size()) && m_nEnd > m_nStart;
}

// ---- blocks ----

void CKVIDDataTMPElement::Clear() {
  m_nPieceCount = 0;
  m_arrPieces.clear();
}

int CKVIDDataTMPElement::ReadGeometry(const unsigned char* block, int64_t available) {
  Clear();
  if (available < 4) return -1;
  int64_t g = VDReadI32(block);
  // A block without groups is valid and has no pieces.
  if (g <= 0) return 0;
  if (4 + 4 * g > available) return -1;
  struct Group {
    int64_t at;
    uint32_t style;
    int16_t count;
  };
  // The first pass checks every group and the total before any piece is built.
  std::vector<Group> groups;
  int64_t pieces = 0;
  for (int64_t k = 0; k < g; ++k) {
    int64_t at = VDReadU32(block + 4 + 4 * k);
    if (at + 6 > available) return Clear(), -1;
    int16_t c = VDReadI16(block + at + 4);
    if (c < 0 || at + 6 + 2 * int64_t{c} > available) return Clear(), -1;
    pieces += c;
    // The count must fit the 16 bit field that ApplyStatus compares with the status.
    if (pieces > 0xFFFF) return Clear(), -1;
    groups.push_back({at, VDReadU32(block + at), c});
  }
  m_nPieceCount = static_cast<uint16_t>(pieces);
  for (const Group& group : groups) {
    int64_t object = group.at + 6 + 2 * int64_t{group.count};
    for (int16_t k = 0; k < group.count; ++k) {
      int64_t len = VDReadI16(block + group.at + 6 + 2 * k);
      // A point takes four bytes, so any other remainder means a damaged length.
      if (len < 0 || len % 4 != 0 || object + len > available) return Clear(), -1;
      auto piece = std::make_unique<CKVDBGeoBArc>();
      if (piece->ReadPlain(block + object, static_cast<uint32_t>(len)) != static_cast<uint32_t>(len))
        return Clear(), -1;
      piece->m_nValue = group.style;
      m_arrPieces.push_back(std::move(piece));
      object += len;
    }
  }
  return 0;
}

// The values are added to the styles, so a second status needs freshly read geometry, or both
// would add up.
int CKVIDDataTMPElement::ApplyStatus(const unsigned char* status, int64_t available, int bits) {
  if (available < 2 || VDReadU16(status) != m_nPieceCount) return Clear(), -1;
  // An empty block passes whatever the bit width is.
  if (m_nPieceCount == 0) return 0;
  if (bits != 2 && bits != 4) return Clear(), -1;
  int perByte = 8 / bits;
  // Rounds up to whole bytes: five pieces at 2 bits need 2 + (5 + 3) / 4 = 4 bytes.
  int64_t need = 2 + (int64_t{m_nPieceCount} + perByte - 1) / perByte;
  if (need > available || m_arrPieces.size() != m_nPieceCount) return Clear(), -1;
  for (size_t i = 0; i < m_arrPieces.size(); ++i) {
    unsigned byte = status[2 + i / static_cast<size_t>(perByte)];
    // At 2 bits, piece 5 lies in byte 2 + 5 / 4 = 3, shifted by 8 - 2 * (1 + 1) = 4.
    int shift = 8 - bits * (1 + static_cast<int>(i % static_cast<size_t>(perByte)));
    m_arrPieces[i]->m_nValue += (byte >> shift) & ((1u << bits) - 1);
  }
  return 0;
}

// ---- parsed units ----

void CKVIDDataTMPEntity::Clear() {
  m_nGeometryVersion = m_nStatusVersion = m_nReceiveTime = 0;
  m_nStatusBits = 0;
  m_nValidity = 0;
  m_mapRegionStamps.clear();
  m_rcBound = _kestu_vi::CVRect();
  m_arrBlocks.clear();
}

int CKVIDDataTMPEntity::ReadGeometry(const unsigned char* record, int64_t length) {
  Clear();
  if (!record || length < kVIDRecordHead) return -1;
  CKVIDRecordHead h = VIDReadHead(record);
  m_nGeometryVersion = h.geometryVersion;
  m_nStatusBits = h.statusBits;
  m_nStatusVersion = h.statusVersion;
  m_nReceiveTime = h.receiveTime;
  m_rcBound = h.bound;
  if (h.kind != 2 || h.geometryLength == 0) return Clear(), -1;
  m_nValidity = h.validity;
  int64_t items = kVIDRecordHead + 10 * int64_t{h.regionCount};
  if (items > length || h.Total() > length) return Clear(), -1;
  ReadRegions(record + kVIDRecordHead, h.regionCount, m_mapRegionStamps);
  // The geometry follows the status part, which is skipped here; block offsets count from the
  // start of the geometry.
  const unsigned char* part = record + items + h.statusLength;
  int64_t partLength = h.geometryLength;
  if (partLength < 2) return Clear(), -1;
  int64_t b = VDReadU16(part);
  if (b == 0 || 2 + 4 * b > partLength) return Clear(), -1;
  for (int64_t k = 0; k < b; ++k) {
    int64_t at = VDReadU32(part + 2 + 4 * k);
    auto block = std::make_unique<CKVIDDataTMPElement>();
    if (at >= partLength || block->ReadGeometry(part + at, partLength - at) != 0) return Clear(), -1;
    m_arrBlocks.push_back(std::move(block));
  }
  return 0;
}

// The record may be another one than the geometry came from, so bound and block count must match
// what is held.
int CKVIDDataTMPEntity::ReadStatus(const unsigned char* record, int64_t length) {
  if (!record || length < kVIDRecordHead) return Clear(), -1;
  CKVIDRecordHead h = VIDReadHead(record);
  if (h.kind != 2 || h.statusLength == 0 || h.statusBits > 8 || h.statusBits % 2 != 0) return Clear(), -1;
  m_nValidity = h.validity;
  int64_t items = kVIDRecordHead + 10 * int64_t{h.regionCount};
  if (items > length) return Clear(), -1;
  // Merged over the stamps from the geometry record; the check for outdated regions below then
  // sees both.
  ReadRegions(record + kVIDRecordHead, h.regionCount, m_mapRegionStamps);
  const unsigned char* part = record + items;
  int64_t partLength = h.statusLength;
  if (h.Total() > length || !(h.bound == m_rcBound) || partLength < 2 || m_arrBlocks.empty() ||
      VDReadU16(part) != m_arrBlocks.size() || 2 + 4 * static_cast<int64_t>(m_arrBlocks.size()) > partLength)
    return Clear(), -1;
  m_nStatusBits = h.statusBits;
  m_nStatusVersion = h.statusVersion;
  m_nReceiveTime = h.receiveTime;
  // Refuses a status once any of its regions has a greater stamp in the shared table.
  if (IsOutdated()) return Clear(), -1;
  for (size_t k = 0; k < m_arrBlocks.size(); ++k) {
    int64_t at = VDReadU32(part + 2 + 4 * k);
    if (at >= partLength || m_arrBlocks[k]->ApplyStatus(part + at, partLength - at, m_nStatusBits) != 0)
      return Clear(), -1;
  }
  return 0;
}

bool CKVIDDataTMPEntity::IsOutdated() {
  for (auto& [key, stamp] : m_mapRegionStamps)
    if (CKVIDStampTable::IsNewer(key, stamp)) return true;
  return false;
}

}  // namespace _kestu_framework
