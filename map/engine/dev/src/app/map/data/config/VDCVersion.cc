/*
 * Keeps two sets of version numbers, one for what is installed and one for what the server offers.
 * Load fills the local half from a small JSON file and copies it over the server half;
 * ParseServerAnswer later replaces the server half alone. Save writes only the local half, into
 * the folder that Load remembered, so it answers 0 before a Load or after Clear.
 */
#include "map/engine/dev/src/app/map/data/config/VDCVersion.h"

#include <cmath>

#include "map/engine/dev/src/app/map/data/config/DataUrlBuilder.h"
#include "map/engine/dev/src/app/map/data/config/VDCFile.h"

namespace _kestu_framework {

void CKVDCVersion::Clear() {
  m_strFolder.Empty();
  m_local = CKVDCVersionHalf();
  m_server = CKVDCVersionHalf();
}

// The path is made by plain joining, so configFolder must end with a separator. An empty folder is
// refused before anything changes; past that check a failed read leaves zeros and the new folder,
// not the former numbers.
int CKVDCVersion::Load(const CVString& configFolder) {
  if (configFolder.IsEmpty()) return 0;
  m_local = CKVDCVersionHalf();
  m_server = CKVDCVersionHalf();
  // Set before the read, because Save builds its path from it when the file is missing.
  m_strFolder = configFolder;
  vdc::FileText text;
  vdc::ReadResult r = vdc::ReadFileText(configFolder + "DVVersion.cfg", text);
  if (r == vdc::kMissing) {
    Save();
    return 1;
  }
  if (r != vdc::kRead) return 0;
  if (VJsonItem* root = vdc::ParseText(text.bytes, text.length)) {
    if (root->type == VJson_Object) {
      vdc::JsonInt(root, "d", m_local.d);
      vdc::JsonInt(root, "note", m_local.note);
      vdc::JsonInt(root, "c", m_local.c);
      vdc::JsonInt(root, "h", m_local.h);
      vdc::JsonInt(root, "maps", m_local.maps);
      vdc::JsonInt(root, "itss", m_local.itss);
      vdc::JsonInt(root, "doms", m_local.doms);
      vdc::JsonInt(root, "v_rsc", m_local.v_rsc);
    }
    VJsonDelete(root);
  }
  // date has no key in the file, so it is 0 in both halves after a load.
  m_server = m_local;
  return 1;
}

CVString CKVDCVersion::ToJson() const {
  struct {
    const char* key;
    int32_t value;
  } members[] = {{"d", m_local.d},       {"note", m_local.note}, {"maps", m_local.maps},   {"itss", m_local.itss},
                 {"doms", m_local.doms}, {"c", m_local.c},       {"v_rsc", m_local.v_rsc}, {"h", m_local.h}};
  CVString s("{");
  for (size_t i = 0; i < sizeof(members) / sizeof(members[0]); ++i) {
    if (i) s += ",";
    s += CVString("\"") + members[i].key + "\":" + vdc::Decimal(members[i].value);
  }
  s += "}";
  return s;
}

int CKVDCVersion::Save() {
  if (m_strFolder.IsEmpty()) return 0;
  return vdc::WriteText(m_strFolder + "DVVersion.cfg", ToJson(), true);
}

int CKVDCVersion::BuildMission(CKVDBMission& out, const CVString& cityIds, const CVString& cityVersions) {
  out.Clear();
  out.m_nKind = 1;
  out.m_strName = "DVVersion";
  CDataUrlBuilder().GetVersionUrl(out.m_strUrl, cityIds, cityVersions);
  return 1;
}

// Numbers are gathered in t and reach m_server only at the end, and extend is emptied only after
// the last check that can break out. A new required key must therefore be read above the extend
// block.
int CKVDCVersion::ParseServerAnswer(const char* bytes, int length, CVArray<CKVDCUserdatElement, CKVDCUserdatElement&>& extend) {
  if (!bytes || length <= 0) return -1;
  VJsonItem* root = vdc::ParseUtf8Text(bytes, static_cast<uint32_t>(length));
  if (!root) return -1;
  int result = -1;
  CKVDCVersionHalf t;
  do {
    if (root->type != VJson_Object) break;
    const VJsonItem* res = vdc::JsonObject(root, "result");
    int32_t error = -1;
    if (!res || !vdc::JsonInt(res, "error", error) || error != 0) break;
    const VJsonItem* content = vdc::JsonObject(root, "content");
    if (!content) break;
    // The results for v_dat, v_note and v_rsc are not checked, so an answer without them still
    // counts; the other five version numbers are required.
    vdc::JsonInt(content, "v_dat", t.d);
    vdc::JsonInt(content, "v_note", t.note);
    if (!vdc::JsonInt(content, "v_msty", t.maps) || !vdc::JsonInt(content, "v_isty", t.itss) ||
        !vdc::JsonInt(content, "v_ssty", t.doms))
      break;
    const VJsonItem* date = VJsonGetObjectItem(content, "v_date");
    if (date && date->type == VJson_Number) {
      double v = std::trunc(date->valuedouble);
      // The range is tested before the cast, since converting an out-of-range double is undefined.
      // Values above 0x7fffffff keep their bits: 3000000000 is stored as -1294967296.
      t.date = v >= 0 && v <= 4294967295.0 ? static_cast<int32_t>(static_cast<uint32_t>(v)) : 0;
    }
    if (!vdc::JsonInt(content, "v_cdx", t.c) || !vdc::JsonInt(content, "v_hot", t.h)) break;
    vdc::JsonInt(content, "v_rsc", t.v_rsc);
    if (const VJsonItem* list = vdc::JsonArray(root, "extend")) {
      extend.SetSize(0);
      for (const VJsonItem* e = list->child; e; e = e->next) {
        // Each entry starts from the defaults (version 0, size -1).
        CKVDCUserdatElement element;
        // An entry without a cityid is skipped and does not fail the answer.
        if (e->type != VJson_Object || !vdc::JsonInt(e, "cityid", element.i)) continue;
        element.v = 0;
        element.s = -1;
        vdc::JsonInt(e, "ver", element.v);
        vdc::JsonInt(e, "size", element.s);
        extend.Add(element);
      }
    }
    result = 0;
  } while (false);
  VJsonDelete(root);
  if (result == 0) m_server = t;
  return result;
}

}  // namespace _kestu_framework
