/*
 * Maintains the list of downloaded city packages, pairing the local state of each with the
 * server's, and a small separate list of ids for "DVWifilog.cfg". Load reads the package list,
 * drops finished entries whose data file is gone and writes the result back; if the list is lost,
 * Rebuild recreates it from the ".dat" files and the city directory. Records build their own
 * missions and delete their own files, while the list finds, pauses, removes and sums them.
 * Package names are checked before they become mission names or the paths of files to delete.
 */
#include "map/engine/dev/src/app/map/data/config/VDCUserdat.h"

#include <cmath>

#include "map/engine/dev/inc/vi/vos/VFile.h"
#include "map/engine/dev/src/app/map/data/config/DataUrlBuilder.h"
#include "map/engine/dev/src/app/map/data/config/VDCDirectory.h"
#include "map/engine/dev/src/app/map/data/config/VDCFile.h"

namespace _kestu_framework {

using _kestu_vi::CVFile;

namespace {

uint32_t U32At(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Negative numbers are written as their unsigned 32-bit value, -1 as "4294967295"; JsonInt32 turns
// them back.
CVString Unsigned(int32_t n) {
  CVString s;
  s.Format("%u", static_cast<uint32_t>(n));
  return s;
}

// The prefix tells the two halves of a record apart: 'l' and "n" give "ln", 's' and "n" give "sn".
CVString Key(char prefix, const char* name) {
  char k[8] = {prefix, 0};
  CVString s(k);
  s += name;
  return s;
}

}  // namespace

bool JsonInt32(const VJsonItem* object, const char* key, int32_t& out) {
  const VJsonItem* item = object ? VJsonGetObjectItem(object, key) : nullptr;
  if (!item || item->type != VJson_Number) return false;
  double d = std::trunc(item->valuedouble);
  // Values in the upper unsigned half wrap to negative ones: 4294967291 becomes -5. Everything
  // else takes the parser's integer.
  if (d > 2147483647.0 && d <= 4294967295.0)
    out = static_cast<int32_t>(static_cast<uint32_t>(d));
  else
    out = item->valueint;
  return true;
}

// The code here acts on these values of d: 4 requires the data file to exist, and 1 and 2 become 3
// in PauseActive.
void CKVDCUserdatElement::Clear() {
  i = l = x = y = v = r = u = 0;
  s = -1;
  d = -1;
  n.Empty();
  p.Empty();
  h.Empty();
}

int CKVDCUserdatElement::ReadJson(const VJsonItem* o, char prefix) {
  // Both lambdas rewrite the second character of this one key buffer, so a key lasts only until
  // the next call.
  char k[4] = {prefix, 0, 0, 0};
  auto num = [&](char c, int32_t& out, bool wraps) {
    k[1] = c;
    return wraps ? JsonInt32(o, k, out) : vdc::JsonInt(o, k, out);
  };
  auto str = [&](char c, CVString& out) {
    k[1] = c;
    return vdc::JsonString(o, k, out);
  };
  // All twelve members are required, and reading stops at the first that is absent or of the wrong
  // type. Only x and y wrap, matching the unsigned text ToJson gives them.
  return num('i', i, false) && str('n', n) && str('p', p) && str('h', h) && num('l', l, false) && num('x', x, true) &&
                 num('y', y, true) && num('v', v, false) && num('s', s, false) && num('r', r, false) &&
                 num('u', u, false) && num('d', d, false)
             ? 1
             : 0;
}

// Gives the string members or the numbers, each followed by a comma, so the result is only a
// fragment that WriteJson has to complete.
CVString CKVDCUserdatElement::ToJson(char prefix, bool strings) const {
  CVString out;
  if (strings) {
    const CVString* texts[] = {&n, &p, &h};
    const char* names[] = {"n", "p", "h"};
    for (int k = 0; k < 3; ++k) out += CVString("\"") + Key(prefix, names[k]) + "\":\"" + vdc::JsonEscape(*texts[k]) + "\",";
    return out;
  }
  struct {
    const char* name;
    int32_t value;
    bool unsignedText;
  } numbers[] = {{"i", i, false}, {"l", l, false}, {"x", x, true}, {"y", y, true}, {"v", v, false},
                 {"s", s, false}, {"r", r, false}, {"u", u, false}, {"d", d, false}};
  for (auto& m : numbers)
    out += CVString("\"") + Key(prefix, m.name) + "\":" + (m.unsignedText ? Unsigned(m.value) : vdc::Decimal(m.value)) + ",";
  return out;
}

int CKVDCUserdatRecord::ReadJson(const VJsonItem* o) {
  if (!o || o->type != VJson_Object) return 0;
  m_local.Clear();
  m_server.Clear();
  m_rcBound.SetRectEmpty();
  m_nFormat = kFormat;
  // A record that fails here or below is left partly filled; Load discards it.
  if (!m_local.ReadJson(o, 'l') || !m_server.ReadJson(o, 's')) return 0;
  if (!JsonInt32(o, "bl", m_rcBound.left) || !JsonInt32(o, "bt", m_rcBound.top) || !JsonInt32(o, "br", m_rcBound.right) ||
      !JsonInt32(o, "bb", m_rcBound.bottom))
    return 0;
  // Optional, so the result is ignored: kFormat, set above, stands for texts without "fm", such as
  // those WriteJson makes.
  vdc::JsonInt(o, "fm", m_nFormat);
  return 1;
}

CVString CKVDCUserdatRecord::WriteJson() const {
  CVString out("{");
  out += m_local.ToJson('l', true);
  out += m_local.ToJson('l', false);
  out += m_server.ToJson('s', true);
  out += m_server.ToJson('s', false);
  // The bound comes last because it ends without a comma and closes the object after the
  // fragments.
  out += CVString("\"bl\":") + Unsigned(m_rcBound.left) + ",\"bt\":" + Unsigned(m_rcBound.top) + ",\"br\":" +
         Unsigned(m_rcBound.right) + ",\"bb\":" + Unsigned(m_rcBound.bottom) + " }";
  return out;
}

int CKVDCUserdatRecord::MakeMission(CKVDBMission& out) const {
  // The name becomes a file name: a name of other characters gets no mission.
  if (!vdc::IsSafePackageName(m_local.p)) return 0;
  out.Clear();
  out.m_nKind = 8;
  out.m_strName = m_local.p;
  // The local version is sent only when u marks a difference from the server: v = 12 with u = 1
  // sends "12", with u = 0 it sends "0".
  CDataUrlBuilder().GetCityUrl(out.m_strUrl, vdc::Decimal(m_local.i), vdc::Decimal(m_local.u ? m_local.v : 0));
  return 1;
}

int CKVDCUserdatRecord::BuildMission(CKVDBMission& out, int format, int flag) const {
  if (format != kFormat || flag != 1) return 0;
  return MakeMission(out);
}

// Tests the record's own format, where BuildMission tests the one its caller passes.
int CKVDCUserdatRecord::AppendMission(CVArray<CKVDBMission, CKVDBMission&>& missions) const {
  if (m_nFormat != kFormat) return 0;
  CKVDBMission m;
  if (!MakeMission(m)) return 0;
  missions.Add(m);
  return 1;
}

// Returns 0 only for an empty folder or name. A foreign format, another mode or a refused name
// gives 1 with nothing deleted.
int CKVDCUserdatRecord::RemoveFiles(const CVString& folder, int format, int mode) const {
  if (folder.IsEmpty() || m_local.p.IsEmpty()) return 0;
  if (format != kFormat || (mode != 0 && mode != 1)) return 1;
  // The name must pass before it is joined to the folder, so that the deletions stay inside it.
  if (!vdc::IsSafePackageName(m_local.p)) return 1;
  CVString base = folder + m_local.p + ".dat";
  CVFile::Remove(base + "_seg");
  CVFile::Remove(base + "_svc");
  CVFile::Remove(base);
  return 1;
}

int CKVDCUserdatRecord::RefreshState() {
  if (m_nFormat != kFormat) return 0;
  if (m_local.d == 4) m_local.r = 100;
  // Any difference counts, not just a newer server version: 12 against 13 and 13 against 12 both
  // set u.
  m_local.u = m_local.v != m_server.v ? 1 : 0;
  return 1;
}

// ---- CKVDCUserdat

CKVDCUserdat::CKVDCUserdat() { m_mutex.Create(); }

int CKVDCUserdat::Load(const CVString& packageFolder, const CVString& configFolder) {
  if (packageFolder.IsEmpty() || configFolder.IsEmpty()) return 0;
  m_strFolder = packageFolder;
  m_arrRecords.SetSize(0);
  vdc::FileText text;
  vdc::ReadResult r = vdc::ReadFileText(packageFolder + "DVUserdat.cfg", text);
  // A lost or damaged list can be recreated from the data files. When the text merely could not be
  // read whole, Load gives up instead, since Rebuild would delete a file that may be good.
  if (r == vdc::kMissing || r == vdc::kDamaged) return Rebuild(configFolder);
  if (r == vdc::kNoBuffer) return 0;
  VJsonItem* root = vdc::ParseText(text.bytes, text.length);
  if (!root) return Rebuild(configFolder);
  CVArray<CVString, CVString&> files;
  CVFile::EnumFiles(packageFolder, CVString(".dat"), files);
  int entries = root->type == VJson_Array ? VJsonGetArraySize(root) : 0;
  // An empty array, or a root that is no array, is treated like a lost list.
  if (entries == 0) {
    VJsonDelete(root);
    return Rebuild(configFolder);
  }
  for (const VJsonItem* e = root->child; e; e = e->next) {
    CKVDCUserdatRecord record;
    if (!record.ReadJson(e)) continue;
    // Only entries with d = 4 need their data file; the others are kept without one.
    if (record.m_local.d == 4) {
      CVString wanted = record.m_local.p + ".dat";
      bool present = false;
      for (int k = 0; k < files.GetSize() && !present; ++k) present = files[k] == wanted;
      if (!present) continue;
    }
    m_arrRecords.Add(record);
  }
  VJsonDelete(root);
  // Writes the filtered list back, so dropped entries do not return at the next load.
  return Save();
}

int CKVDCUserdat::Rebuild(const CVString& configFolder) {
  if (configFolder.IsEmpty() || m_strFolder.IsEmpty()) return 0;
  m_arrRecords.SetSize(0);
  // Removed first: if a later step fails, the next Load finds no list and tries the rebuild again.
  CVFile::Remove(m_strFolder + "DVUserdat.cfg");
  CVArray<CVString, CVString&> files;
  if (CVFile::EnumFiles(m_strFolder, CVString(".dat"), files) < 1) return 0;
  CKVDCDirectory directory;
  // The data files carry only a city id; name, level and position come from the directory, so
  // nothing can be rebuilt without it.
  if (!directory.Load(configFolder)) return 0;
  for (int k = 0; k < files.GetSize(); ++k) {
    CVString path = m_strFolder + files[k];
    unsigned char header[256];
    uint32_t length = 0;
    {
      CVFile f;
      if (!f.Open(path, CVFile::modeRead)) continue;
      length = f.GetLength();
      // All fields used below lie in the first 256 bytes, so a shorter file is skipped. One bad
      // file does not stop the others.
      if (length < 256 || f.Read(header, 256) != 256) continue;
    }
    if (U32At(header + 56) != 1000) continue;
    // The digest fills the first 32 bytes and covers the rest, sampled when that is large. It is
    // checked before the id, version and bound are used.
    if (!vdc::CheckStoredDigest(path, 0, 32, true)) continue;
    CKVDCDirectoryRecord* city = directory.FindCity(static_cast<int32_t>(U32At(header + 52)));
    if (!city) continue;
    CKVDCUserdatRecord record;
    CKVDCUserdatElement& e = record.m_local;
    e.i = city->m_nId;
    e.n = city->m_strName;
    e.p = city->m_strPinyin;
    e.h = city->m_strHead;
    e.l = city->m_nLevel;
    e.x = city->m_nX;
    e.y = city->m_nY;
    e.v = static_cast<int32_t>(U32At(header + 60));
    e.s = static_cast<int32_t>(length);
    e.r = 100;
    e.u = 0;
    e.d = 4;
    // The corner words are not passed in file order: the one at 108 goes second and the one at 100
    // last.
    record.m_rcBound.Set(static_cast<int32_t>(U32At(header + 96)), static_cast<int32_t>(U32At(header + 108)),
                         static_cast<int32_t>(U32At(header + 104)), static_cast<int32_t>(U32At(header + 100)));
    record.m_nFormat = CKVDCUserdatRecord::kFormat;
    // With both halves equal, RefreshState finds no update until other server data arrives.
    record.m_server = record.m_local;
    m_arrRecords.Add(record);
  }
  return Save();
}

int CKVDCUserdat::Save() {
  if (m_strFolder.IsEmpty()) return 0;
  CVArray<CVString, CVString&> texts;
  for (int k = 0; k < m_arrRecords.GetSize(); ++k) {
    CVString t = m_arrRecords[k].WriteJson();
    texts.Add(t);
  }
  // No zero byte is needed at the end, as ReadFileText adds one in memory.
  return vdc::WriteText(m_strFolder + "DVUserdat.cfg", vdc::JoinList(texts), false);
}

// From level 11 up it collects every usable overlapping package except the one with id 1; below
// that it takes only the package with id 1 and stops. A flag other than 1 yields no names. The
// result reflects the size of out, so out should come in empty.
int CKVDCUserdat::QueryPackages(uint32_t level, const CVRect* rect, int flag, CVArray<CVString, CVString&>& out) const {
  if (!rect || rect->left == rect->right || rect->top == rect->bottom) return 0;
  for (int k = 0; k < m_arrRecords.GetSize(); ++k) {
    const CKVDCUserdatRecord& rec = m_arrRecords[k];
    const CVRect& b = rec.m_rcBound;
    // Overlap is strict, so packages that merely share an edge with the view are left out.
    bool overlaps = b.right > rect->left && b.left < rect->right && b.top > rect->bottom && b.bottom < rect->top;
    bool usable = overlaps && flag == 1 && rec.m_nFormat == CKVDCUserdatRecord::kFormat &&
                  vdc::IsSafePackageName(rec.m_local.p);
    if (level >= 11) {
      if (rec.m_local.i != 1 && usable) {
        CVString p = rec.m_local.p;
        out.Add(p);
      }
    } else if (rec.m_local.i == 1 && usable) {
      CVString p = rec.m_local.p;
      out.Add(p);
      break;
    }
  }
  return out.GetSize() > 0 ? 1 : 0;
}

int CKVDCUserdat::PauseActive() {
  int changed = 0;
  for (int k = 0; k < m_arrRecords.GetSize(); ++k) {
    if (m_arrRecords[k].m_local.d == 1 || m_arrRecords[k].m_local.d == 2) {
      m_arrRecords[k].m_local.d = 3;
      changed = 1;
    }
  }
  // The file is written only when some entry was really paused.
  if (changed) Save();
  return changed;
}

// Appends two lists in the same order, for example "5,9" and "12,7" for ids 5 and 9 with versions
// 12 and 7; both strings should start empty.
int CKVDCUserdat::GetIdLists(CVString& ids, CVString& versions) const {
  for (int k = 0; k < m_arrRecords.GetSize(); ++k) {
    if (k > 0) {
      ids += ",";
      versions += ",";
    }
    ids += vdc::Decimal(m_arrRecords[k].m_local.i);
    versions += vdc::Decimal(m_arrRecords[k].m_local.v);
  }
  return m_arrRecords.GetSize() > 0 ? 1 : 0;
}

// The pointer refers into the array and must not be kept across Add, RemoveAt or a reload.
CKVDCUserdatRecord* CKVDCUserdat::FindById(int32_t id) {
  for (int k = 0; k < m_arrRecords.GetSize(); ++k)
    if (m_arrRecords[k].m_local.i == id) return &m_arrRecords[k];
  return nullptr;
}

CKVDCUserdatRecord* CKVDCUserdat::FindByName(const CVString& p) {
  for (int k = 0; k < m_arrRecords.GetSize(); ++k)
    if (m_arrRecords[k].m_local.p == p) return &m_arrRecords[k];
  return nullptr;
}

int CKVDCUserdat::Remove(int32_t id, int deleteFiles) {
  if (m_strFolder.IsEmpty()) return 0;
  for (int k = 0; k < m_arrRecords.GetSize(); ++k) {
    if (m_arrRecords[k].m_local.i != id) continue;
    // Files go before the entry, because the record holds the name their paths are made from.
    if (deleteFiles && m_arrRecords[k].m_nFormat == CKVDCUserdatRecord::kFormat)
      m_arrRecords[k].RemoveFiles(m_strFolder, CKVDCUserdatRecord::kFormat, 0);
    m_arrRecords.RemoveAt(k);
    return Save();
  }
  return 0;
}

int CKVDCUserdat::RemoveAll() {
  if (m_strFolder.IsEmpty()) return 0;
  for (int k = 0; k < m_arrRecords.GetSize(); ++k)
    if (m_arrRecords[k].m_nFormat == CKVDCUserdatRecord::kFormat)
      m_arrRecords[k].RemoveFiles(m_strFolder, CKVDCUserdatRecord::kFormat, 0);
  m_arrRecords.SetSize(0);
  return Save();
}

int CKVDCUserdat::GetTotalBytes() const {
  if (m_strFolder.IsEmpty()) return 0;
  // Summed in 64 bits and capped at the end, so many large packages give 0x7fffffff and not a
  // negative number.
  int64_t total = 0;
  for (int k = 0; k < m_arrRecords.GetSize(); ++k) {
    const CKVDCUserdatElement& e = m_arrRecords[k].m_local;
    if (e.d == 4)
      total += e.s;
    else
      total += static_cast<int64_t>(static_cast<float>(e.s) * (static_cast<float>(e.r) / 100.0f));
  }
  if (total > 0x7fffffff) return 0x7fffffff;
  return static_cast<int>(total);
}

// ---- CKVDCWifilog

int CKVDCWifilog::Load(const CVString& folder) {
  // Cleared before reading, so a missing or unreadable file leaves an empty list, not the old one.
  m_arrRecords.SetSize(0);
  m_strFolder = folder;
  vdc::FileText text;
  vdc::ReadResult r = vdc::ReadFileText(folder + "DVWifilog.cfg", text);
  if (r == vdc::kMissing) return 1;
  if (r != vdc::kRead) return 0;
  VJsonItem* root = vdc::ParseText(text.bytes, text.length);
  if (!root) return 0;
  for (const VJsonItem* e = root->child; e; e = e->next) {
    const VJsonItem* i = e->type == VJson_Object ? VJsonGetObjectItem(e, "i") : nullptr;
    // Entries that are no object or lack "i" are skipped, and the rest are still taken.
    if (!i) continue;
    CKVDCWifilogRecord rec;
    rec.i = i->valueint;
    m_arrRecords.Add(rec);
  }
  VJsonDelete(root);
  return 1;
}

int CKVDCWifilog::Save() {
  CVArray<CVString, CVString&> texts;
  for (int k = 0; k < m_arrRecords.GetSize(); ++k) {
    CVString t = CVString("{\"i\":") + vdc::Decimal(m_arrRecords[k].i) + "}";
    texts.Add(t);
  }
  return vdc::WriteText(m_strFolder + "DVWifilog.cfg", vdc::JoinList(texts), true);
}

int CKVDCWifilog::ClearAndSave() {
  m_arrRecords.SetSize(0);
  return Save();
}

}  // namespace _kestu_framework
