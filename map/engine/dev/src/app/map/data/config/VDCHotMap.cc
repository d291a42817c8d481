/*
 * Keeps the list of heat-map cities and tells whether a map view touches one of them. Load fills
 * the list from text the caller passes or from the file, and Covers scans it; both hold m_mutex
 * while they touch the records. The folder is remembered only when Load reads the file, so passed
 * text is stored on disk only after such a call.
 */
#include "map/engine/dev/src/app/map/data/config/VDCHotMap.h"

#include "map/engine/dev/src/app/map/data/config/VDCFile.h"

namespace _kestu_framework {

using _kestu_vi::CVMutexLock;

void CKVDCHEMCfgRecord::Clear() {
  i = -1;
  n.Empty();
  bl = bt = br = bb = 0;
}

// All six members must be present and the name not empty; on 0 the record may be half filled, so
// Load adds it only on 1.
int CKVDCHEMCfgRecord::ReadJson(const VJsonItem* o) {
  Clear();
  if (!o || o->type != VJson_Object) return 0;
  return vdc::JsonInt(o, "i", i) && vdc::JsonString(o, "n", n) && !n.IsEmpty() && vdc::JsonInt(o, "bl", bl) &&
                 vdc::JsonInt(o, "bt", bt) && vdc::JsonInt(o, "br", br) && vdc::JsonInt(o, "bb", bb)
             ? 1
             : 0;
}

int CKVDCHEMCfgRecord::NameEquals(const CVString& name) const { return !name.IsEmpty() && name == n ? 1 : 0; }

int CKVDCHotMap::Load(const CVString& folder, const char* text, int length) {
  vdc::FileText file;
  const char* bytes = text;
  uint32_t size = length > 0 ? static_cast<uint32_t>(length) : 0;
  bool fromCaller = text && length >= 1;
  if (!fromCaller) {
    m_strFolder = folder;
    vdc::ReadResult r = vdc::ReadFileText(folder + "DVHotMap.cfg", file);
    // A missing file counts as success and leaves the present list as it was.
    if (r == vdc::kMissing) return 1;
    if (r != vdc::kRead) return 0;
    bytes = file.bytes;
    size = file.length;
  }
  VJsonItem* root = vdc::ParseUtf8Text(bytes, size);
  if (!root) return 0;
  int ok = 0;
  int32_t version = 0;
  if (root->type == VJson_Object && vdc::JsonInt(root, "ver", version)) {
    m_nVersion = version;
    if (const VJsonItem* cities = vdc::JsonArray(root, "cities")) {
      CVMutexLock lock(m_mutex);
      // The old records go only once the text has parsed and holds a "cities" array, so unusable
      // text does not empty the list.
      m_arrRecords.SetSize(0);
      for (const VJsonItem* c = cities->child; c; c = c->next) {
        CKVDCHEMCfgRecord rec;
        if (rec.ReadJson(c)) m_arrRecords.Add(rec);
      }
      ok = 1;
    }
  }
  VJsonDelete(root);
  // The caller's bytes are written unconverted, because the next file load runs them through
  // ParseUtf8Text again.
  if (ok && fromCaller && !m_strFolder.IsEmpty()) vdc::WriteBytes(m_strFolder + "DVHotMap.cfg", text, size);
  return ok;
}

int CKVDCHotMap::Covers(const _kestu_vi::CVBundle& q) {
  int code = q.GetInt(CVString("code"));
  CVString* name = q.GetString(CVString("name"));
  int left = q.GetInt(CVString("left")), right = q.GetInt(CVString("right"));
  int top = q.GetInt(CVString("top")), bottom = q.GetInt(CVString("bottom"));
  CVMutexLock lock(m_mutex);
  for (int k = 0; k < m_arrRecords.GetSize(); ++k) {
    const CKVDCHEMCfgRecord& c = m_arrRecords[k];
    if (c.i == code) return 1;
    if (name && c.NameEquals(*name)) return 1;
    // Touching edges do not count: a city with br = 100 misses a view with left = 100. Top is the
    // larger value here, bottom the smaller.
    if (c.br > left && c.bl < right && c.bt > bottom && c.bb < top) return 1;
  }
  return 0;
}

}  // namespace _kestu_framework
