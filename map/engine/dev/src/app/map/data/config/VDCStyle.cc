/*
 * Builds download missions for style files and the resource pack and checks what the server
 * delivered. A style copy passes a length, a digest and a type check before it replaces the
 * installed file, while a resource pack copy is only verified here. SetFolder has to come first,
 * since the paths are made from m_strFolder. CKVDCImage is separate from the files: it owns one
 * buffer and guards it with its own lock.
 */
#include "map/engine/dev/src/app/map/data/config/VDCStyle.h"

#include <cstring>

#include "map/engine/dev/inc/vi/vos/VFile.h"
#include "map/engine/dev/inc/vi/vos/VMem.h"
#include "map/engine/dev/src/app/map/data/config/DataUrlBuilder.h"
#include "map/engine/dev/src/app/map/data/config/VDCFile.h"
#include "map/engine/dev/src/app/map/data/config/VDCVersion.h"

namespace _kestu_framework {

using _kestu_vi::CVFile;

namespace {

uint32_t U32At(const unsigned char* p) {
  // Little-endian: bytes 01 02 00 00 give 513. Each byte is widened before its shift, so a high
  // byte of 0x80 or more never shifts into a sign bit.
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Reads `n` bytes at `at`; 0 when short.
int ReadAt(const CVString& path, uint32_t at, void* out, uint32_t n) {
  CVFile f;
  if (!f.Open(path, CVFile::modeRead)) return 0;
  return f.Seek(static_cast<int>(at), 0) == at && f.Read(out, n) == n ? 1 : 0;
}

}  // namespace

CKVDCStyleFile::CKVDCStyleFile(const char* file, int32_t kind, const char* name, const char* what, int32_t typeCode)
    : m_pFile(file), m_nKind(kind), m_pName(name), m_pWhat(what), m_nType(typeCode) {}

int CKVDCStyleFile::SetFolder(const CVString& folder) {
  if (folder.IsEmpty()) return 0;
  m_strFolder = folder;
  return 1;
}

int CKVDCStyleFile::BuildMission(CKVDBMission& out) {
  out.Clear();
  out.m_nKind = m_nKind;
  out.m_strName = m_pName;
  CDataUrlBuilder urls;
  CVString none;
  // Kinds other than 4 and 5 get the satellite address.
  if (m_nKind == 4) urls.GetMapStyleUrl(out.m_strUrl, none);
  else if (m_nKind == 5) urls.GetTrafficStyleUrl(out.m_strUrl, none);
  else urls.GetSatelliteStyleUrl(out.m_strUrl, none);
  return 1;
}

int CKVDCStyleFile::UpdateFromServer() {
  CVString copy = m_strFolder + m_pFile + "_svc";
  uint32_t length = 0;
  {
    CVFile f;
    if (!f.Open(copy, CVFile::modeRead)) return 1;
    length = f.GetLength();
  }
  // The type code lies at offset 68: a copy must reach past it.
  if (length < 72) return 0;
  // The digest covers everything from offset 64, so the type code read next at 68 is part of the
  // checked bytes.
  if (!vdc::CheckStoredDigest(copy, 0, 64, false)) return 0;
  unsigned char code[4];
  if (!ReadAt(copy, 68, code, 4) || U32At(code) != static_cast<uint32_t>(m_nType)) return 0;
  return vdc::InstallServerCopy(m_strFolder, m_pFile);
}

int CKVDCSatelliteStyle::SetFolder(const CVString& folder) {
  if (folder.IsEmpty()) return 0;
  // The image goes with the old folder; a refused empty folder leaves it held.
  m_image.Release();
  m_strFolder = folder;
  return 1;
}

// On 1 the image owns the buffer and has freed the one it held, so the two must differ; on 0 the
// caller still owns it.
int CKVDCImage::Set(unsigned char* bytes, int32_t length) {
  if (!bytes || length < 1) return 0;
  _kestu_vi::CVMutexLock lock(m_mutex);
  if (m_pBytes) _kestu_vi::CVMem::Deallocate(m_pBytes);
  m_pBytes = bytes;
  m_nLength = length;
  m_bPresent = 1;
  return 1;
}

int CKVDCImage::Copy(unsigned char** bytes, int32_t* length) {
  if (!bytes || !length) return 0;
  _kestu_vi::CVMutexLock lock(m_mutex);
  *bytes = nullptr;
  *length = 0;
  if (!m_bPresent || !m_pBytes) return 0;
  // Allocation and copy stay under the lock so that pointer and length belong to the same image.
  // The caller frees the result with CVMem::Deallocate.
  auto* copy = static_cast<unsigned char*>(_kestu_vi::CVMem::Allocate(static_cast<unsigned int>(m_nLength), __FILE__, __LINE__));
  if (!copy) return 0;
  std::memcpy(copy, m_pBytes, static_cast<size_t>(m_nLength));
  *bytes = copy;
  *length = m_nLength;
  return 1;
}

int CKVDCImage::IsPresent() {
  _kestu_vi::CVMutexLock lock(m_mutex);
  return m_bPresent && m_pBytes ? 1 : 0;
}

void CKVDCImage::Release() {
  _kestu_vi::CVMutexLock lock(m_mutex);
  if (m_pBytes) _kestu_vi::CVMem::Deallocate(m_pBytes);
  m_pBytes = nullptr;
  m_nLength = 0;
  m_bPresent = 0;
}

int CKVDCResPack::SetFolder(const CVString& folder) {
  if (folder.IsEmpty()) return 0;
  m_strFolder = folder;
  return 1;
}

int CKVDCResPack::BuildMission(CKVDBMission& out, const CKVDCVersion& version) {
  CVString copy = m_strFolder + "ResPack.rs_svc";
  CVString segment = m_strFolder + "ResPack.rs_seg";
  if (CVFile::IsFileExist(copy)) {
    CVFile::Remove(segment);
    // A server copy still present becomes the segment, replacing an older one.
    CVFile::Rename(copy, segment);
  }
  // The mission asks for the version in the segment's header, if there is one, instead of the
  // server's newest. With 5 installed, 7 in the segment and 8 on the server it asks from 5 to 7;
  // without an installed "ResPack.rs" it asks from 0 to 8.
  int32_t wanted = version.m_server.v_rsc;
  {
    CVFile f;
    unsigned char word[4];
    if (f.Open(segment, CVFile::modeRead) && f.GetLength() >= 10 && f.Seek(2, 0) == 2 && f.Read(word, 4) == 4)
      wanted = static_cast<int32_t>(U32At(word));
  }
  int32_t installed = 0;
  if (CVFile::IsFileExist(m_strFolder + "ResPack.rs"))
    installed = version.m_local.v_rsc;
  else
    wanted = version.m_server.v_rsc;
  out.Clear();
  out.m_nKind = 14;
  out.m_strName = "ResPack";
  CDataUrlBuilder().GetResPackUrl(out.m_strUrl, vdc::Decimal(installed), vdc::Decimal(wanted));
  return 1;
}

int CKVDCResPack::VerifyServerCopy() {
  CVString copy = m_strFolder + "ResPack.rs_svc";
  uint32_t length = 0;
  {
    CVFile f;
    if (!f.Open(copy, CVFile::modeRead)) return 1;
    length = f.GetLength();
  }
  // The digest occupies offsets 14 to 45, so at least one byte must follow it. Copies that are too
  // short or cannot be read give 0 but stay on disk.
  if (length <= 46) return 0;
  unsigned char word[4];
  if (!ReadAt(copy, 6, word, 4)) return 0;
  if (U32At(word) != 1) {
    CVFile::Remove(copy);
    return 0;
  }
  char stored[32];
  if (!ReadAt(copy, 14, stored, 32)) return 0;
  char digest[33];
  if (!vdc::DigestSpan(copy, 46, true, digest)) return 0;
  if (std::memcmp(stored, digest, 32) != 0) {
    CVFile::Remove(copy);
    return 0;
  }
  return 1;
}

}  // namespace _kestu_framework
