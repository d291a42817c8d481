/*
 * Loads map styles from binary style files and overlay styles from a resource pack, and hands out
 * the parsed entries. PrepareLoad only records folder, density, variant and scale; FindStyle
 * parses a file when it is first asked for it, then goes from level and id to a list of keys and
 * from those to an entry of the wanted kind. The overlay part is separate: OpenPack or OpenNewPack
 * has to succeed before LoadOverlayStyles can read its three JSON lists. The set owns its style
 * entries and images, and clearing or reloading deletes them.
 */
#include "map/engine/dev/src/app/map/control/StyleSet.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "map/engine/dev/inc/vi/vos/VFile.h"
#include "map/engine/dev/inc/vi/vos/VJson.h"

namespace _kestu_framework {

using _kestu_vi::CVFile;

namespace {

// Indexed by the same file number as kImageFolders, so the two lists must keep the same order.
const char* const kFileNames[StyleSet::kFiles] = {"mapstyle.sty", "trafficstyle.sty", "satellitestyle.sty",
                                                  "street.sty"};
const char* const kImageFolders[StyleSet::kFiles] = {"MapRes/", "TrafficRes/", "SatelliteRes/", "MapRes/"};

// Bounded little-endian reads over a buffer; a read past the end fails.
class Cursor {
 public:
  Cursor(const unsigned char* data, uint64_t size) : d_(data), n_(size) {}
  // Compares by subtraction so that a large offset cannot wrap: with 100 bytes, at = 98 and len =
  // 4 fail because 4 > 2.
  bool Has(uint64_t at, uint64_t len) const { return at <= n_ && len <= n_ - at; }
  bool U8(uint64_t at, uint8_t& v) const {
    if (!Has(at, 1)) return false;
    v = d_[at];
    return true;
  }
  bool U16(uint64_t at, uint16_t& v) const {
    if (!Has(at, 2)) return false;
    v = static_cast<uint16_t>(d_[at] | d_[at + 1] << 8);
    return true;
  }
  bool U32(uint64_t at, uint32_t& v) const {
    if (!Has(at, 4)) return false;
    v = static_cast<uint32_t>(d_[at]) | static_cast<uint32_t>(d_[at + 1]) << 8 |
        static_cast<uint32_t>(d_[at + 2]) << 16 | static_cast<uint32_t>(d_[at + 3]) << 24;
    return true;
  }
  bool U64(uint64_t at, uint64_t& v) const {
    uint32_t lo, hi;
    // The low word comes first.
    if (!U32(at, lo) || !U32(at + 4, hi)) return false;
    v = static_cast<uint64_t>(hi) << 32 | lo;
    return true;
  }

 private:
  const unsigned char* d_;
  uint64_t n_;
};

// The fields of one record: reads beyond the record give 0.
class Record {
 public:
  Record(const unsigned char* p, uint32_t size) : p_(p), n_(size) {}
  uint8_t B(uint32_t at) const { return at < n_ ? p_[at] : 0; }
  uint16_t W(uint32_t at) const { return static_cast<uint16_t>(B(at) | B(at + 1) << 8); }
  uint32_t D(uint32_t at) const {
    return static_cast<uint32_t>(B(at)) | static_cast<uint32_t>(B(at + 1)) << 8 |
           static_cast<uint32_t>(B(at + 2)) << 16 | static_cast<uint32_t>(B(at + 3)) << 24;
  }
  // A NUL-terminated byte string, read at most to the record's end.
  std::string Str(uint32_t at) const {
    std::string s;
    for (uint32_t i = at; i < n_ && p_[i]; ++i) s.push_back(static_cast<char>(p_[i]));
    return s;
  }
  uint32_t size() const { return n_; }

 private:
  const unsigned char* p_;
  uint32_t n_;
};

// Type 0 adds ".png", type 1 ".gif", and other types leave the name as stored. An empty result
// means no image. The file number must already be checked, as it indexes kImageFolders directly.
CVString ImageName(const std::string& name, uint8_t type, uint32_t file) {
  if (name.empty()) return CVString();
  std::string full = std::string(kImageFolders[file]) + name;
  if (type == 0) full += ".png";
  if (type == 1) full += ".gif";
  return CVString(full.c_str());
}

// Drops the fraction and keeps the low eight bits: 1.5 * 3 gives 4, and 2 * 200 = 400 gives 144.
uint8_t Scaled(float scale, uint8_t v) { return static_cast<uint8_t>(static_cast<int>(scale * v) & 0xFF); }

}  // namespace

StyleSet::StyleSet() {
  for (int i = 0; i < kFiles; ++i) m_files[i].m_strName = kFileNames[i];
}

StyleSet::~StyleSet() {
  ClearStyles();
  ClearOverlayStyles();
}

// The kind selects the type to delete, so m_nKind has to match the type the entry was allocated
// as. Kinds 0 and 5 are both images.
void StyleSet::DeleteEntry(tagStyleEntry* e) {
  if (!e) return;
  switch (e->m_nKind) {
    case 0:
    case 5: VDELETE(static_cast<tagImageRes*>(e)); break;
    case 1: VDELETE(static_cast<LineStyleEntry*>(e)); break;
    case 2: VDELETE(static_cast<AreaStyleEntry*>(e)); break;
    case 3: VDELETE(static_cast<BuildingStyleEntry*>(e)); break;
    case 4: VDELETE(static_cast<TextStyleEntry*>(e)); break;
    default: VDELETE(e); break;
  }
}

// The folder is joined to the file names as it is, so it must end with its separator. The file
// count is set after ClearStyles, which resets it to 0. No file is read here, so a missing one
// shows up only in FindStyle.
int StyleSet::PrepareLoad(const CVString& folder, int dpi, int variant, float scale) {
  ClearStyles();
  m_nFileCount = kFiles;
  m_strFolder = folder;
  m_nDpi = dpi;
  m_nVariant = variant;
  m_fScale = scale;
  return 1;
}

// Pointers returned by FindStyle are dangling after this. The level tables hold only keys; the
// objects belong to m_entries.
void StyleSet::ClearStyles() {
  for (File& f : m_files) {
    f.m_levels.clear();
    for (auto& e : f.m_entries) DeleteEntry(e.second);
    f.m_entries.clear();
    f.m_bParsed = false;
  }
  m_nFileCount = 0;
}

tagStyleEntry* StyleSet::FindStyle(uint32_t id, uint32_t level, int kind, uint32_t file) {
  // The count is 0 until PrepareLoad has run, so earlier lookups give null.
  if (static_cast<int64_t>(file) >= m_nFileCount) return nullptr;
  File& f = m_files[file];
  // A failed parse leaves m_bParsed false, so the next lookup tries the file again.
  if (!f.m_bParsed && !ParseStyleFile(file)) return nullptr;
  // Levels count from 1: level 1 is the first table.
  if (level == 0 || level > f.m_levels.size()) return nullptr;
  auto it = f.m_levels[level - 1].find(static_cast<uint16_t>(id));
  if (it == f.m_levels[level - 1].end()) return nullptr;
  // An id may list several keys; the first one whose entry has the wanted kind is taken. Keys
  // without an entry are passed over.
  for (uint16_t key : it->second) {
    auto e = f.m_entries.find(key);
    if (e != f.m_entries.end() && e->second->m_nKind == static_cast<uint32_t>(kind)) return e->second;
  }
  return nullptr;
}

int StyleSet::ParseStyleFile(uint32_t file) {
  if (file >= static_cast<uint32_t>(kFiles)) return 0;
  CVString path = m_strFolder;
  path += m_files[file].m_strName;
  CVFile f;
  if (!f.Open(path, CVFile::modeRead)) return 0;
  uint32_t n = f.GetLength();
  if (n == 0) return 0;
  // The buffer can go away after parsing because the entries copy their values and strings out of
  // it.
  std::vector<unsigned char> buffer(n);
  if (f.Read(buffer.data(), n) != n) return 0;
  return ParseStyleBuffer(file, buffer.data(), n);
}

int StyleSet::ParseStyleBuffer(uint32_t file, const unsigned char* data, uint32_t size) {
  if (file >= static_cast<uint32_t>(kFiles) || !data) return 0;
  File& out = m_files[file];
  out.m_levels.clear();
  for (auto& e : out.m_entries) DeleteEntry(e.second);
  out.m_entries.clear();
  Cursor c(data, size);
  uint8_t variants;
  if (!c.U64(64, m_nHeader) || !c.U8(72, variants) || variants == 0) return 0;
  // A variant the file does not have falls back to the first. The offset table starts at 73 with
  // four bytes each, so variant 2 is read from 81.
  int chosen = m_nVariant >= 0 && m_nVariant < variants ? m_nVariant : 0;
  uint32_t v;
  if (!c.U32(73 + 4u * static_cast<uint32_t>(chosen), v)) return 0;
  uint8_t rgba[4], levels;
  uint32_t entriesAt;
  for (int i = 0; i < 4; ++i)
    if (!c.U8(static_cast<uint64_t>(v) + i, rgba[i])) return 0;
  if (!c.U8(static_cast<uint64_t>(v) + 4, levels) || !c.U32(static_cast<uint64_t>(v) + 5, entriesAt)) return 0;
  for (int i = 0; i < 4; ++i) out.m_fColor[i] = rgba[i] / 255.0f;
  // The variant block starts with four colour bytes, the level count and the 32-bit offset of the
  // entries, nine bytes in all; the level tables follow directly.
  uint64_t at = static_cast<uint64_t>(v) + 9;
  for (int l = 0; l < levels; ++l) {
    uint8_t groups;
    if (!c.U8(at++, groups)) return 0;
    // All counts of a level come first, then the ids group by group. An id in group g carries g +
    // 1 keys: counts {3, 1} mean three ids with one key each, then one id with two keys, 1 + 4 +
    // 12 + 6 = 23 bytes for the level.
    std::vector<uint16_t> counts(groups);
    for (int g = 0; g < groups; ++g, at += 2)
      if (!c.U16(at, counts[g])) return 0;
    std::map<uint16_t, std::vector<uint16_t>> table;
    for (int g = 0; g < groups; ++g)
      for (int i = 0; i < counts[g]; ++i) {
        uint16_t id;
        if (!c.U16(at, id)) return 0;
        at += 2;
        std::vector<uint16_t> keys(static_cast<size_t>(g) + 1);
        for (auto& k : keys) {
          if (!c.U16(at, k)) return 0;
          at += 2;
        }
        // An id repeated within a level keeps its last key list.
        table[id] = std::move(keys);
      }
    out.m_levels.push_back(std::move(table));
  }
  uint8_t kinds;
  if (!c.U8(entriesAt, kinds)) return 0;
  at = static_cast<uint64_t>(entriesAt) + 1;
  struct Desc {
    uint16_t count;
    uint8_t size;
  };
  // Each kind has a three-byte descriptor, a count and a record size. The records follow without
  // gaps in the order of the kinds, so all descriptors must be read before the first record.
  std::vector<Desc> desc(kinds);
  for (auto& d : desc) {
    if (!c.U16(at, d.count) || !c.U8(at + 2, d.size)) return 0;
    at += 3;
  }
  // Kinds from 6 on are ignored; their records lie behind the known ones, so nothing has to be
  // skipped.
  for (int k = 0; k < kinds && k < 6; ++k) {
    for (int i = 0; i < desc[k].count; ++i) {
      uint32_t rs = desc[k].size;
      // A record needs at least its two-byte key. Fields past a short record's end read as 0
      // through Record.
      if (rs < 2 || !c.Has(at, rs)) return 0;
      Record r(data + at, rs);
      at += rs;
      uint16_t key = r.W(0);
      tagStyleEntry* e = nullptr;
      switch (k) {
        case 0:
        case 5: {
          auto* img = VNEW(tagImageRes);
          if (!img) return 0;
          img->m_nKind = static_cast<uint32_t>(k);
          img->m_strName = ImageName(r.Str(3), r.B(2), file);
          if (k == 0) {
            img->m_fScale = m_fScale;
            if (!img->m_strName.IsEmpty()) {
              // Shorter records keep the members' initial values here, where a plain read past the
              // end would store 0.
              if (rs >= 28) img->m_cFlag = r.B(27) & 1;
              if (rs >= 32) img->m_nExtra = r.D(28);
            }
          } else {
            img->m_nValue = r.D(27);
          }
          e = img;
          break;
        }
        case 1: {
          auto* line = VNEW(LineStyleEntry);
          if (!line) return 0;
          line->m_nKind = 1;
          line->m_nColor2 = r.D(2);
          line->m_nColor = r.D(6);
          for (int b = 0; b < 5; ++b) line->m_b[b] = r.B(10 + static_cast<uint32_t>(b));
          // A value of 1 is exempt from scaling, and m_b[2] then stays as stored too. At scale 2,
          // the bytes 3 and 5 become 6 and 10, while 1 and 5 stay 1 and 5.
          if (line->m_b[1] != 1) {
            line->m_b[1] = Scaled(m_fScale, line->m_b[1]);
            line->m_b[2] = Scaled(m_fScale, line->m_b[2]);
          }
          // The type byte sits behind its name: name at 15 with type at 25, second name at 26 with
          // type at 36.
          line->m_strTexture = ImageName(r.Str(15), r.B(25), file);
          line->m_strTexture2 = ImageName(r.Str(26), r.B(36), file);
          e = line;
          break;
        }
        case 2: {
          auto* area = VNEW(AreaStyleEntry);
          if (!area) return 0;
          area->m_nKind = 2;
          area->m_nFillColor = r.D(2);
          if (rs >= 7) area->m_cByte = r.B(6);
          if (rs >= 11) area->m_nWord = r.D(7);
          e = area;
          break;
        }
        case 3: {
          auto* b = VNEW(BuildingStyleEntry);
          if (!b) return 0;
          b->m_nKind = 3;
          b->m_nMinHeight = r.W(2);
          // Stored in hundredths: 150 gives 1.5.
          b->m_fHeightScale = static_cast<float>(r.W(4) / 100.0);
          b->m_cBytes[0] = r.B(6);
          b->m_cBytes[1] = r.B(7);
          b->m_nOutlineColor = r.D(8);
          b->m_nRoofColor = r.D(12);
          b->m_nWallColor = r.D(16);
          e = b;
          break;
        }
        case 4: {
          auto* t = VNEW(TextStyleEntry);
          if (!t) return 0;
          t->m_nKind = 4;
          t->m_nTextColor = r.D(2);
          t->m_nHaloColor = r.D(6);
          t->m_nBackColor = r.D(10);
          // Cut to a whole number twice. A stored size of 11 at scale 1.5 gives 16; a dpi of 160
          // then makes it 19 (19.2), a dpi of 320 makes it 20 (20.8).
          int scaled = static_cast<int>(m_fScale * r.B(14));
          t->m_cFontSize = static_cast<uint8_t>(static_cast<int>(scaled * (m_nDpi < 181 ? 1.2 : 1.3)) & 0xFF);
          t->m_cBytes[0] = r.B(15);
          t->m_cBytes[1] = r.B(16);
          t->m_cHaloWidth = r.B(17);
          e = t;
          break;
        }
      }
      // Keys are shared by all kinds in a file, so a later record replaces an earlier one with the
      // same key even if their kinds differ. The old object has to be deleted first, as the map
      // holds plain pointers.
      auto old = out.m_entries.find(key);
      if (old != out.m_entries.end()) DeleteEntry(old->second);
      out.m_entries[key] = e;
    }
  }
  out.m_bParsed = true;
  return 1;
}

int StyleSet::OpenPack(const CVString& folder, const CVString& packName) {
  m_strPackFolder = folder;
  CVString svc = folder, fresh = folder, pack = folder;
  svc += "ResPack.rs_svc";
  fresh += "ResPack.rs_new";
  pack += packName;
  // While ResPack.rs_svc exists, a waiting ResPack.rs_new is discarded instead of installed.
  // Otherwise the new file takes the pack's place. Both steps come before Open, because the reader
  // keeps the index and path of the file it opened and would not notice a later swap.
  if (CVFile::IsFileExist(svc)) CVFile::Remove(fresh);
  if (CVFile::IsFileExist(fresh)) {
    CVFile::Remove(pack);
    CVFile::Rename(fresh, pack);
  }
  m_bPackOpen = m_pack.Open(pack) == 0;
  return m_bPackOpen ? 1 : 0;
}

int StyleSet::OpenNewPack(const CVString& folder) {
  m_strPackFolder = folder;
  CVString fresh = folder;
  // Reads the new pack under its own name and leaves the installed one in place.
  fresh += "ResPack.rs_new";
  m_bPackOpen = m_pack.Open(fresh) == 0;
  return m_bPackOpen ? 1 : 0;
}

// On success the buffer belongs to the caller, who frees it with CVMem::Deallocate. Unknown and
// empty entries both count as failure, and the outputs are written only on success.
int StyleSet::ReadPackEntry(const CVString& name, unsigned char** data, uint32_t* size) const {
  if (!data || !size || !m_bPackOpen) return 0;
  uint32_t n = m_pack.GetEntryLength(name);
  if (n == 0xFFFFFFFFu || n < 1) return 0;
  auto* p = static_cast<unsigned char*>(_kestu_vi::CVMem::Allocate(n, __FILE__, __LINE__));
  if (!p) return 0;
  if (!m_pack.ReadEntry(name, p, n)) {
    _kestu_vi::CVMem::Deallocate(p);
    return 0;
  }
  *data = p;
  *size = n;
  return 1;
}

void StyleSet::ClearOverlayStyles() {
  m_points.clear();
  m_lines.clear();
  for (auto& e : m_images) DeleteEntry(e.second);
  m_images.clear();
}

int StyleSet::LoadOverlayStyles() {
  ClearOverlayStyles();
  auto read = [&](const char* name, auto each) -> bool {
    unsigned char* data = nullptr;
    uint32_t size = 0;
    if (!ReadPackEntry(CVString(name), &data, &size)) return false;
    // The copy adds the terminating NUL that the parser needs and the entry's bytes do not
    // promise.
    std::string text(reinterpret_cast<const char*>(data), size);
    _kestu_vi::CVMem::Deallocate(data);
    VJsonItem* root = VJsonParse(text.c_str());
    if (!root) return false;
    // Anything but an array at the top fails the whole load; lists read before it stay filled
    // until the next clear.
    bool ok = root->type == VJson_Array;
    if (ok)
      for (int i = 0; i < VJsonGetArraySize(root); ++i) each(VJsonGetArrayItem(root, i));
    VJsonDelete(root);
    return ok;
  };
  // A number is cut to +-2^53, so every conversion of a field below stays
  // defined; one that is not finite is ignored.
  auto num = [](VJsonItem* o, const char* key, double& v) {
    VJsonItem* it = o ? VJsonGetObjectItem(o, key) : nullptr;
    if (it && it->type == VJson_Number && std::isfinite(it->valuedouble))
      v = std::clamp(it->valuedouble, -9007199254740992.0, 9007199254740992.0);
  };
  // Declared outside the callback, so a field missing from one object keeps the value of the
  // object before it, or 0 at the start: {"id": 1, "width": 24} followed by {"id": 2} gives both a
  // width of 24.
  double pv[4] = {};
  if (!read("point.sty", [&](VJsonItem* o) {
        const char* keys[4] = {"id", "srcID", "width", "height"};
        for (int k = 0; k < 4; ++k) num(o, keys[k], pv[k]);
        tagPointStyle s;
        // The step through int64_t keeps negative numbers defined: -1 becomes 0xFFFFFFFF. The
        // 16-bit sizes keep their low bits, so 65537 becomes 1.
        s.id = static_cast<uint32_t>(static_cast<int64_t>(pv[0]));
        s.srcID = static_cast<uint32_t>(static_cast<int64_t>(pv[1]));
        s.width = static_cast<uint16_t>(static_cast<int64_t>(pv[2]));
        s.height = static_cast<uint16_t>(static_cast<int64_t>(pv[3]));
        m_points.push_back(s);
      }))
    return 0;
  double lv[10] = {};
  if (!read("line.sty", [&](VJsonItem* o) {
        const char* keys[10] = {"id", "r", "g", "b", "weight", "endcap", "opacity", "startArrow", "endArrow",
                                "dashstyle"};
        for (int k = 0; k < 10; ++k) num(o, keys[k], lv[k]);
        auto I = [&](int k) { return static_cast<int64_t>(lv[k]); };
        tagLineStyle s;
        s.id = static_cast<uint32_t>(I(0));
        s.opacity = static_cast<float>(lv[6]);
        // Red is in the lowest byte and opacity in the highest: r = 255, g = 128, b = 0 with
        // opacity 0.5 gives 0x7F0080FF, as 127.5 is cut to 127.
        s.color = static_cast<uint32_t>(I(1) & 255) | static_cast<uint32_t>(I(2) & 255) << 8 |
                  static_cast<uint32_t>(I(3) & 255) << 16 |
                  static_cast<uint32_t>(static_cast<int64_t>(s.opacity * 255.0) & 255) << 24;
        s.weight = static_cast<uint32_t>(I(4));
        s.endcap = static_cast<uint32_t>(I(5));
        s.startArrow = static_cast<uint32_t>(I(7));
        s.endArrow = static_cast<int32_t>(I(8));
        s.dashstyle = static_cast<uint32_t>(I(9));
        m_lines.push_back(s);
      }))
    return 0;
  if (!read("imgres.cfg", [&](VJsonItem* o) {
        VJsonItem* id = o ? VJsonGetObjectItem(o, "id") : nullptr;
        VJsonItem* src = o ? VJsonGetObjectItem(o, "src") : nullptr;
        // An object without a numeric id or a text src is skipped; the load goes on.
        if (!id || id->type != VJson_Number || !src || src->type != VJson_String || !src->valuestring) return;
        auto* img = VNEW(tagImageRes);
        if (!img) return;
        const char* s = src->valuestring;
        // The first character is dropped whatever it is: "/a.png" becomes "a.png". An empty text
        // stays empty, so the pointer does not pass the terminator.
        img->m_strName = *s ? s + 1 : s;
        uint32_t key = static_cast<uint32_t>(id->valueint);
        // A repeated id replaces the earlier image, which has to be deleted here because the map
        // holds plain pointers.
        auto old = m_images.find(key);
        if (old != m_images.end()) DeleteEntry(old->second);
        m_images[key] = img;
      }))
    return 0;
  return 1;
}

}  // namespace _kestu_framework
