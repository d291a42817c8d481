/*
 * Reads the index of a resource pack, serves single entries from it and merges a downloaded pack
 * with the current one. Open checks the header, parses the JSON index and fills a name table;
 * lookups then use that table, and ReadEntry goes back to the file for the bytes. ResPackMerge
 * opens both packs with the reader and then either moves the download into place as it is or
 * writes a new pack: the download's data first, then those entries that only the current pack has.
 */
#include "map/engine/dev/src/app/map/control/ResPack.h"

#include <cstring>
#include <memory>

#include "map/engine/dev/inc/vi/vos/VCMMap.h"
#include "map/engine/dev/inc/vi/vos/VFile.h"
#include "map/engine/dev/inc/vi/vos/VJson.h"

namespace _kestu_framework {

using _kestu_vi::CVFile;

namespace {

constexpr uint32_t kChunk = 102400;

// Byte by byte, so the value is little-endian on any host; the casts come before the shifts
// because a byte shifted by 24 could overflow a signed int.
uint32_t U32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
void PutU32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// Frees the parsed tree on each return path of Open and ResPackMerge.
struct JsonTree {
  VJsonItem* root = nullptr;
  ~JsonTree() {
    if (root) VJsonDelete(root);
  }
};

// Reads the index text of an open pack (L bytes at 46); empty on failure.
bool ReadIndex(CVFile& f, uint32_t length, std::string& text) {
  // The allocation may throw for a large length; Open turns that into result 3.
  text.assign(length, '\0');
  if (f.Seek(static_cast<int>(kResPackHeaderSize), 0) != kResPackHeaderSize) return false;
  return length == 0 || f.Read(text.data(), length) == length;
}

bool WriteAll(CVFile& f, const void* data, uint32_t n) { return n == 0 || f.Write(data, n) == n; }

// Copies n bytes from `from` at offset to `to`.
bool CopyRange(CVFile& from, uint64_t offset, uint64_t n, CVFile& to, std::vector<unsigned char>& buffer) {
  if (offset > 0x7FFFFFFF || from.Seek(static_cast<int>(offset), 0) != offset) return false;
  // Copies in steps of the buffer's size: 250000 bytes with a 102400-byte buffer go as 102400,
  // 102400 and 45200. The buffer must not be empty, or n would never shrink.
  while (n > 0) {
    uint32_t step = static_cast<uint32_t>(n < buffer.size() ? n : buffer.size());
    if (from.Read(buffer.data(), step) != step || !WriteAll(to, buffer.data(), step)) return false;
    n -= step;
  }
  return true;
}

}  // namespace

std::string ResPackName(const CVString& name) {
  // The first call, without a buffer, only asks for the size; the second converts. Lookups have to
  // pass through here because the table's keys are the raw bytes of the index.
  int n = _kestu_vi::CVCMMap::WideCharToMultiByte(0, name.GetBuffer(), name.GetLength(), nullptr);
  if (n <= 0) return std::string();
  std::string out(static_cast<size_t>(n), '\0');
  int w = _kestu_vi::CVCMMap::WideCharToMultiByte(0, name.GetBuffer(), name.GetLength(), out.data(), n);
  out.resize(w > 0 ? static_cast<size_t>(w) : 0);
  return out;
}

int ResPackReader::Open(const CVString& path) {
  m_names.clear();
  m_order.clear();
  CVFile f;
  if (!f.Open(path, CVFile::modeRead)) return 1;
  m_strPath = path;
  m_nFileLength = f.GetLength();
  unsigned char head[14];
  if (f.Read(head, 2) != 2 || head[0] != 'R' || head[1] != 'S') return 2;
  if (f.Read(head + 2, 12) != 12) return 2;
  m_nVersion = U32(head + 2);
  m_nCompat = U32(head + 6);
  m_nIndexLength = U32(head + 10);
  // Checked before the index is allocated, so a length larger than the file is refused early. The
  // sum needs 64 bits: 46 + 0xFFFFFFFF would wrap to 45.
  if (kResPackHeaderSize + static_cast<uint64_t>(m_nIndexLength) > m_nFileLength) return 2;
  std::string text;
  try {
    if (!ReadIndex(f, m_nIndexLength, text)) return 2;
  } catch (const std::bad_alloc&) {
    return 3;
  }
  JsonTree tree;
  tree.root = VJsonParse(text.c_str());
  if (!tree.root) return 2;
  VJsonItem* ua = VJsonGetObjectItem(tree.root, "ua");
  VJsonItem* files = VJsonGetObjectItem(tree.root, "files");
  if (!ua || ua->type != VJson_Number || !files || files->type != VJson_Array) return 2;
  m_nUa = static_cast<uint32_t>(ua->valueint);
  uint64_t data = kResPackHeaderSize + static_cast<uint64_t>(m_nIndexLength);
  int count = VJsonGetArraySize(files);
  for (int i = 0; i < count; ++i) {
    VJsonItem* o = VJsonGetArrayItem(files, i);
    VJsonItem* n = o ? VJsonGetObjectItem(o, "n") : nullptr;
    VJsonItem* p = o ? VJsonGetObjectItem(o, "p") : nullptr;
    VJsonItem* l = o ? VJsonGetObjectItem(o, "l") : nullptr;
    // A malformed entry is skipped and the rest of the pack stays usable.
    if (!n || n->type != VJson_String || !p || p->type != VJson_Number || !l || l->type != VJson_Number) continue;
    // A double outside the uint32_t range must not reach the casts below, where the conversion
    // would be undefined.
    if (p->valuedouble < 0 || l->valuedouble < 0 || p->valuedouble > 4294967295.0 || l->valuedouble > 4294967295.0)
      continue;
    Entry e{static_cast<uint32_t>(p->valuedouble), static_cast<uint32_t>(l->valuedouble)};
    if (data + e.p + e.l > m_nFileLength) continue;  // beyond the file
    std::string name = n->valuestring ? n->valuestring : "";
    // For a repeated name the last entry wins, but the name keeps its first place in m_order, so
    // GetEntryCount counts distinct names.
    if (!m_names.count(name)) m_order.push_back(name);
    m_names[name] = e;
  }
  return 0;
}

uint32_t ResPackReader::GetEntryLength(const CVString& name) const {
  auto it = m_names.find(ResPackName(name));
  return it == m_names.end() ? 0xFFFFFFFFu : it->second.l;
}

int ResPackReader::ReadEntry(const CVString& name, void* buffer, uint32_t size) const {
  auto it = m_names.find(ResPackName(name));
  if (it == m_names.end() || !buffer) return 0;
  CVFile f;
  if (!f.Open(m_strPath, CVFile::modeRead)) return 0;
  // Positions count from the end of the index, not from the start of the file. The index was read
  // in Open, so the file at m_strPath must still be the same pack.
  uint64_t at = kResPackHeaderSize + static_cast<uint64_t>(m_nIndexLength) + it->second.p;
  uint32_t n = it->second.l < size ? it->second.l : size;
  // Seek takes an int, so an entry starting beyond 2 GB cannot be read.
  if (at > 0x7FFFFFFF || f.Seek(static_cast<int>(at), 0) != at) return 0;
  return f.Read(buffer, n) == n ? 1 : 0;
}

int ResPackMerge(const CVString& current, const CVString& downloaded, const CVString& target) {
  if (current.IsEmpty() || downloaded.IsEmpty() || target.IsEmpty()) return 0;
  ResPackReader s, c;
  if (s.Open(downloaded) != 0) return 0;
  int rc = c.Open(current);
  // Result 1, a current pack that cannot be opened, is let through: the download then becomes the
  // target by the rename at the end. A current pack that opens but is malformed stops the merge.
  if (rc == 2 || rc == 3) return 0;
  if (rc == 0) {
    if (c.m_nCompat != s.m_nCompat) {
      CVFile::Remove(downloaded);
      return 0;
    }
    // A non-zero ua selects the entry-by-entry merge; with 0 the download replaces the pack as a
    // whole and no versions are compared.
    if (s.m_nUa != 0) {
      if (c.m_nVersion >= s.m_nVersion) {
        CVFile::Remove(downloaded);
        return 0;
      }
      // A newer download without entries changes nothing, so it is dropped and reported as
      // success.
      if (s.GetEntryCount() == 0) {
        CVFile::Remove(downloaded);
        return 1;
      }
      if (c.GetEntryCount() == 0) return 0;
      CVFile sf, cf, nf;
      if (!sf.Open(downloaded, CVFile::modeRead) || !cf.Open(current, CVFile::modeRead)) return 0;
      std::string text;
      if (!ReadIndex(sf, s.m_nIndexLength, text)) return 0;
      JsonTree tree;
      tree.root = VJsonParse(text.c_str());
      VJsonItem* files = tree.root ? VJsonGetObjectItem(tree.root, "files") : nullptr;
      if (!files || files->type != VJson_Array) return 0;
      // Cannot go below zero: Open has refused files shorter than header plus index.
      uint64_t sData = s.m_nFileLength - kResPackHeaderSize - s.m_nIndexLength;
      // Carried entries are placed behind all of the download's data. With 1000 bytes there and
      // carried lengths of 300 and 200, their positions are 1000 and 1300. As positions are
      // relative to the data start, the longer new index does not shift them.
      uint64_t pos = sData;
      std::vector<std::pair<uint64_t, uint32_t>> carried;  // offsets in C, lengths
      uint64_t cData = kResPackHeaderSize + static_cast<uint64_t>(c.m_nIndexLength);
      for (const std::string& name : c.m_order) {
        // A name present in both packs keeps the downloaded entry.
        if (s.Has(name)) continue;
        const ResPackReader::Entry& e = c.m_names.at(name);
        if (pos > 0xFFFFFFFFu) return 0;
        VJsonItem* o = VJsonCreateObject();
        VJsonAddItemToObject(o, "n", VJsonCreateString(name.c_str()));
        VJsonAddItemToObject(o, "p", VJsonCreateNumber(static_cast<double>(pos)));
        VJsonAddItemToObject(o, "l", VJsonCreateNumber(e.l));
        VJsonAddItemToArray(files, o);
        carried.emplace_back(cData + e.p, e.l);
        pos += e.l;
      }
      char* printed = VJsonPrint(tree.root);
      if (!printed) return 0;
      std::string index(printed);
      _kestu_vi::CVMem::Deallocate(printed);
      CVString temp = target;
      temp += ".part";
      if (!nf.Open(temp, CVFile::modeReadWrite | CVFile::modeCreate)) return 0;
      unsigned char head[kResPackHeaderSize] = {'R', 'S'};
      PutU32(head + 2, s.m_nVersion);
      PutU32(head + 6, s.m_nCompat);
      PutU32(head + 10, static_cast<uint32_t>(index.size()));
      std::vector<unsigned char> buffer(kChunk);
      bool ok = WriteAll(nf, head, kResPackHeaderSize) &&
                WriteAll(nf, index.data(), static_cast<uint32_t>(index.size())) &&
                CopyRange(sf, kResPackHeaderSize + static_cast<uint64_t>(s.m_nIndexLength), sData, nf, buffer);
      // Same order as the loop that assigned the positions; another order would make the index
      // point at the wrong bytes.
      for (size_t i = 0; ok && i < carried.size(); ++i) ok = CopyRange(cf, carried[i].first, carried[i].second, nf, buffer);
      nf.Close();
      sf.Close();
      cf.Close();
      if (!ok) {
        // Neither the target nor the download has been touched yet, so a failed copy costs only
        // the temporary file.
        CVFile::Remove(temp);
        return 0;
      }
      CVFile::Remove(target);
      if (!CVFile::Rename(temp, target)) {
        CVFile::Remove(temp);
        return 0;
      }
      // Deleted only after the rename has succeeded.
      CVFile::Remove(downloaded);
      return 1;
    }
  }
  return CVFile::Rename(downloaded, target) ? 1 : 0;
}

}  // namespace _kestu_framework
