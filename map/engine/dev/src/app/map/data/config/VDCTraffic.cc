/*
 * Holds the offline traffic packages in memory and rewrites the whole file from them. New records
 * go to the front, and a tile lookup also moves its hit there, so the next lookup in the same city
 * ends early. Lookups by id go through Find, whose pointers refer to elements of the array.
 */
#include "map/engine/dev/src/app/map/data/config/VDCTraffic.h"

#include "map/engine/dev/inc/vi/vos/VFile.h"
#include "map/engine/dev/src/app/map/data/config/VDCFile.h"

namespace _kestu_framework {

CVString CKVDCTrafficRecord::ToJson() const {
  using vdc::Decimal;
  return CVString("{\"id\":") + Decimal(id) + ",\"name\":\"" + vdc::JsonEscape(name) + "\",\"left\":" + Decimal(bound.left) +
         ",\"top\":" + Decimal(bound.top) + ",\"right\":" + Decimal(bound.right) + ",\"bottom\":" + Decimal(bound.bottom) +
         ",\"flag\":" + Decimal(flag) + ",\"fv\":" + Decimal(fv) + ",\"gv\":" + Decimal(gv) + ",\"md5\":\"" +
         vdc::JsonEscape(md5) + "\"}";
}

int CKVDCTraffic::Add(const CKVDCTrafficRecord& record) {
  int count = m_arrRecords.GetSize();
  // Ids are unique in the list: a second record with a listed id is dropped and nothing is saved.
  if (Find(record.id)) return count;
  CKVDCTrafficRecord copy(record);
  m_arrRecords.InsertAt(0, copy);
  // When saving fails the record stays in memory, and only the unchanged count tells the caller.
  return Save() == 1 ? count + 1 : count;
}

int CKVDCTraffic::Save() {
  // Without a folder the list stays in memory.
  if (m_strFolder.IsEmpty()) return 0;
  if (!_kestu_vi::CVFile::IsDirExist(m_strFolder)) _kestu_vi::CVFile::CreateDirectory(m_strFolder);
  CVArray<CVString, CVString&> texts;
  for (int k = 0; k < m_arrRecords.GetSize(); ++k) {
    CVString t = m_arrRecords[k].ToJson();
    texts.Add(t);
  }
  return vdc::WriteText(m_strFolder + "offlinetraffic.cfg", vdc::JoinList(texts), true);
}

// The pointer is good only until the list changes; Add, Remove and a FindByTile hit all shift
// elements.
CKVDCTrafficRecord* CKVDCTraffic::Find(int32_t id) {
  for (int k = 0; k < m_arrRecords.GetSize(); ++k)
    if (m_arrRecords[k].id == id) return &m_arrRecords[k];
  return nullptr;
}

int CKVDCTraffic::SetFlag(int32_t flag, int32_t id, int save) {
  CKVDCTrafficRecord* r = Find(id);
  if (!r) return 0;
  r->flag = flag;
  // With save 0 the change stays in memory until a later Save.
  return save ? Save() : 1;
}

int CKVDCTraffic::SetMd5(const CVString& text, int32_t id, int save) {
  CKVDCTrafficRecord* r = Find(id);
  if (!r) return 0;
  r->md5 = text;
  return save ? Save() : 1;
}

int CKVDCTraffic::Remove(int32_t id) {
  for (int k = 0; k < m_arrRecords.GetSize(); ++k) {
    if (m_arrRecords[k].id == id) {
      m_arrRecords.RemoveAt(k);
      break;
    }
  }
  // The file is written even when the id was not listed.
  return Save();
}

int CKVDCTraffic::RemoveAll() {
  m_arrRecords.SetSize(0);
  return Save();
}

CVString CKVDCTraffic::GetMd5(int32_t id) {
  CKVDCTrafficRecord* r = Find(id);
  return r ? r->md5 : CVString();
}

int32_t CKVDCTraffic::FindByTile(int level, int x, int y) {
  if (level < 6 || level > 20) return -1;
  if (level <= 9) return 0;
  // Tile width in bound units: at level 12, x = 3 spans 49152 to 65536; at level 16 it spans 24576
  // to 32768.
  int32_t w = level <= 15 ? 16384 : 8192;
  // The products go through unsigned arithmetic because signed overflow is undefined; large tile
  // numbers wrap instead.
  auto mul = [](int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); };
  int32_t left = mul(x, w), right = static_cast<int32_t>(static_cast<uint32_t>(left) + static_cast<uint32_t>(w));
  int32_t bottom = mul(y, w), top = static_cast<int32_t>(static_cast<uint32_t>(bottom) + static_cast<uint32_t>(w));
  for (int k = 0; k < m_arrRecords.GetSize(); ++k) {
    const CKVDCTrafficRecord& r = m_arrRecords[k];
    bool overlaps = r.bound.right > left && r.bound.left < right && r.bound.top > bottom && r.bound.bottom < top;
    // Id 0 is passed over, as 0 is already the answer for levels 6 to 9.
    if (!overlaps || r.id == 0) continue;
    int32_t id = r.id;
    if (k != 0) {
      // Both the id and a copy of the record are taken before RemoveAt, after which r no longer
      // refers to this record. The new order is not saved here.
      CKVDCTrafficRecord found(r);
      m_arrRecords.RemoveAt(k);
      m_arrRecords.InsertAt(0, found);
    }
    return id;
  }
  return -1;
}

}  // namespace _kestu_framework
