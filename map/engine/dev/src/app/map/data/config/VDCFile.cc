#include "map/engine/dev/src/app/map/data/config/VDCFile.h"

#include <cstring>

#include "map/engine/dev/inc/vi/vos/VCMMap.h"
#include "map/engine/dev/inc/vi/vos/VFile.h"
#include "map/engine/dev/inc/vi/vos/VMem.h"
#include "map/engine/dev/src/vi/com/util/MD5.h"

namespace _kestu_framework {
namespace vdc {

using _kestu_vi::CVCMMap;
using _kestu_vi::CVFile;
using _kestu_vi::CVMem;

namespace {
const uint32_t kWholeSpan = 1048576;
const uint32_t kSample = 204800;
}  // namespace

FileText::~FileText() {
  if (bytes) CVMem::Deallocate(bytes);
}

ReadResult ReadFileText(const CVString& path, FileText& out) {
  CVFile f;
  if (!f.Open(path, CVFile::modeRead)) return kMissing;
  uint32_t length = f.GetLength();
  if (length <= 1) {
    f.Close();
    CVFile::Remove(path);
    return kDamaged;
  }
  if (length >= 0x7FFFFFF0u) return kNoBuffer;
  char* bytes = static_cast<char*>(CVMem::Allocate(length + 1, __FILE__, __LINE__));
  if (!bytes) return kNoBuffer;
  if (f.Read(bytes, length) != length) {
    CVMem::Deallocate(bytes);
    return kNoBuffer;
  }
  bytes[length] = 0;
  if (out.bytes) CVMem::Deallocate(out.bytes);
  out.bytes = bytes;
  out.length = length;
  return kRead;
}

VJsonItem* ParseText(const char* bytes, uint32_t length) {
  if (!bytes || length == 0) return nullptr;
  char* text = static_cast<char*>(CVMem::Allocate(length + 1, __FILE__, __LINE__));
  if (!text) return nullptr;
  std::memcpy(text, bytes, length);
  text[length] = 0;
  VJsonItem* root = VJsonParse(text);
  CVMem::Deallocate(text);
  return root;
}

VJsonItem* ParseUtf8Text(const char* bytes, uint32_t length) {
  if (!bytes || length == 0 || length > 0x7FFFFFF0u) return nullptr;
  int size = 0;
  char* text = CVCMMap::Utf8ToCodePage0(bytes, static_cast<int>(length), &size);
  if (!text) return nullptr;
  VJsonItem* root = VJsonParse(text);
  CVCMMap::FreeCodePage0(text);
  return root;
}

bool JsonInt(const VJsonItem* object, const char* key, int32_t& out) {
  const VJsonItem* item = object ? VJsonGetObjectItem(object, key) : nullptr;
  if (!item || item->type != VJson_Number) return false;
  out = item->valueint;
  return true;
}

bool JsonString(const VJsonItem* object, const char* key, CVString& out) {
  const VJsonItem* item = object ? VJsonGetObjectItem(object, key) : nullptr;
  if (!item || item->type != VJson_String) return false;
  out = CVString(item->valuestring);
  return true;
}

const VJsonItem* JsonArray(const VJsonItem* object, const char* key) {
  const VJsonItem* item = object ? VJsonGetObjectItem(object, key) : nullptr;
  return item && item->type == VJson_Array ? item : nullptr;
}

const VJsonItem* JsonObject(const VJsonItem* object, const char* key) {
  const VJsonItem* item = object ? VJsonGetObjectItem(object, key) : nullptr;
  return item && item->type == VJson_Object ? item : nullptr;
}

int WriteBytes(const CVString& path, const void* bytes, uint32_t length) {
  CVFile f;
  if (!f.Open(path, CVFile::modeReadWrite | CVFile::modeCreate)) return 0;
  if (length && f.Write(bytes, length) != length) return 0;
  return 1;
}

int WriteText(const CVString& path, const CVString& text, bool zero) {
  char* bytes = VStringToCodePage0(text);
  if (!bytes) return 0;
  uint32_t n = static_cast<uint32_t>(std::strlen(bytes)) + (zero ? 1 : 0);
  int ok = WriteBytes(path, bytes, n);
  CVMem::Deallocate(bytes);
  return ok;
}

CVString JoinList(const CVArray<CVString, CVString&>& entries) {
  CVString s("[\r\n");
  for (int i = 0; i < entries.GetSize(); ++i) {
    s += entries[i];
    s += i + 1 < entries.GetSize() ? ",\r\n" : "\r\n";
  }
  s += "]";
  return s;
}

CVString JsonEscape(const CVString& text) {
  CVString out;
  for (int i = 0; i < text.GetLength(); ++i) {
    unsigned short c = text[i];
    if (c == '"' || c == '\\') {
      out += static_cast<unsigned short>('\\');
      out += c;
    } else if (c < 0x20) {
      CVString u;
      u.Format("\\u%04x", c);
      out += u;
    } else {
      out += c;
    }
  }
  return out;
}

CVString Decimal(int32_t n) {
  CVString s;
  s.Format("%d", n);
  return s;
}

int DigestSpan(const CVString& path, uint32_t spanStart, bool sampled, char out[33]) {
  CVFile f;
  if (!f.Open(path, CVFile::modeRead)) return 0;
  uint32_t length = f.GetLength();
  if (length < spanStart) return 0;
  uint32_t span = length - spanStart;
  struct Piece {
    uint32_t at, n;
  } pieces[3];
  int count = 0;
  if (!sampled || span <= kWholeSpan) {
    pieces[count++] = {spanStart, span};
  } else {
    pieces[count++] = {spanStart, kSample};
    pieces[count++] = {length / 2, kSample};
    pieces[count++] = {length - kSample, kSample};
  }
  uint32_t total = 0;
  for (int i = 0; i < count; ++i) total += pieces[i].n;
  if (total == 0) return 0;
  auto* buffer = static_cast<unsigned char*>(CVMem::Allocate(total, __FILE__, __LINE__));
  if (!buffer) return 0;
  uint32_t done = 0;
  for (int i = 0; i < count; ++i) {
    if (f.Seek(static_cast<int>(pieces[i].at), 0) != pieces[i].at || f.Read(buffer + done, pieces[i].n) != pieces[i].n) {
      CVMem::Deallocate(buffer);
      return 0;
    }
    done += pieces[i].n;
  }
  std::memset(out, 0, 33);
  _kestu_vi::MD5().DigestHex(out, buffer, total);
  CVMem::Deallocate(buffer);
  return std::strlen(out) == 32 ? 1 : 0;
}

int CheckStoredDigest(const CVString& path, uint32_t digestAt, uint32_t spanStart, bool sampled) {
  char stored[32];
  {
    CVFile f;
    if (!f.Open(path, CVFile::modeRead)) return 0;
    if (f.Seek(static_cast<int>(digestAt), 0) != digestAt || f.Read(stored, 32) != 32) return 0;
  }
  char digest[33];
  if (!DigestSpan(path, spanStart, sampled, digest)) return 0;
  return std::memcmp(stored, digest, 32) == 0 ? 1 : 0;
}

int InstallServerCopy(const CVString& folder, const char* name) { return InstallServerCopy(folder, CVString(name)); }

int InstallServerCopy(const CVString& folder, const CVString& name) {
  CVString installed = folder + name;
  CVString copy = installed + "_svc";
  if (!CVFile::IsFileExist(copy)) return 0;
  // Keeps the installed file until the copy is in place.
  CVString keep = installed + "_old";
  CVFile::Remove(keep);
  bool had = CVFile::IsFileExist(installed) && CVFile::Rename(installed, keep) == 1;
  if (CVFile::Rename(copy, installed) != 1) {
    if (had) CVFile::Rename(keep, installed);
    return 0;
  }
  if (had) CVFile::Remove(keep);
  return 1;
}

bool IsSafePackageName(const CVString& name) {
  int n = name.GetLength();
  if (n < 1 || n > 128) return false;
  for (int i = 0; i < n; ++i) {
    unsigned short c = name[i];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  return true;
}

}  // namespace vdc
}  // namespace _kestu_framework
