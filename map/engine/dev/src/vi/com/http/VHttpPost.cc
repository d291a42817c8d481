#include "map/engine/dev/src/vi/com/http/VHttpPost.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "map/engine/dev/inc/vi/vos/VFile.h"
#include "platform/foundation/console.h"

namespace _kestu_vi {

namespace {

// Form encoding: letters, digits and "-._~" stay, every other byte is %XX.
std::string FormEncode(const std::string& s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// A name that can stand between the double quotes of a part header.
bool HeaderSafe(const std::string& name) { return name.find_first_of("\"\r\n") == std::string::npos; }

}  // namespace

const char* const CVHttpPost::kBoundary = "-----------------------------98684676334";

CVHttpPost::CVHttpPost() { m_strMethod = "POST"; }

void CVHttpPost::AddField(const CVString& name, const CVString& value) {
  if (name.IsEmpty()) return;
  m_fields.Set(name, value);
  m_nBodyLength = -1;
  CVString type;
  if (m_parts.GetCount() == 0 && !GetHeader(CVString("Content-Type"), type))
    SetHeader(CVString("Content-Type"), CVString("application/x-www-form-urlencoded"));
}

void CVHttpPost::SetMultipartType() {
  SetHeader(CVString("Content-Type"), CVString((std::string("multipart/form-data; boundary=") + kBoundary).c_str()));
}

int CVHttpPost::AddFile(const CVString& name, const CVString& path, const CVString& contentType) {
  m_parts.Remove(name);
  CVFile file;
  if (name.IsEmpty() || !file.Open(path, CVFile::modeRead)) return 0;
  Part part;
  part.isFile = true;
  part.length = static_cast<int>(file.GetLength());
  part.path = path;
  part.contentType = contentType;
  m_parts.Set(name, std::move(part));
  m_nBodyLength = -1;
  SetMultipartType();
  return 1;
}

int CVHttpPost::AddData(const CVString& name, const unsigned char* bytes, int length) {
  m_parts.Remove(name);
  if (name.IsEmpty() || !bytes || length < 1) return 0;
  Part part;
  part.length = length;
  part.data.assign(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
  m_parts.Set(name, std::move(part));
  m_nBodyLength = -1;
  SetMultipartType();
  return 1;
}

std::string CVHttpPost::Trailer() const { return std::string("\r\n--") + kBoundary + "--"; }

void CVHttpPost::BuildBody() {
  m_strForm.clear();
  m_bBadName = false;
  if (m_parts.GetCount() == 0) {
    for (auto& f : m_fields.Items()) {
      if (!m_strForm.empty()) m_strForm += "&";
      m_strForm += FormEncode(VHttpBytes(f.first)) + "=" + FormEncode(VHttpBytes(f.second));
    }
    m_nBodyLength = static_cast<int>(m_strForm.size());
    return;
  }
  bool first = true;
  for (auto& f : m_fields.Items()) {
    if (!first) m_strForm += "\r\n";
    first = false;
    std::string name = VHttpBytes(f.first);
    m_bBadName = m_bBadName || !HeaderSafe(name);
    m_strForm += std::string("--") + kBoundary + "\r\nContent-Disposition: form-data; name=\"" + name +
                 "\"\r\n\r\n" + VHttpBytes(f.second);
  }
  int64_t total = static_cast<int64_t>(m_strForm.size());
  for (auto& p : m_parts.Items()) {
    Part& part = p.second;
    std::string h = first ? "" : "\r\n";
    first = false;
    std::string name = VHttpBytes(p.first);
    m_bBadName = m_bBadName || !HeaderSafe(name);
    h += std::string("--") + kBoundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"";
    if (part.isFile) {
      std::string path = VHttpBytes(part.path);
      std::replace(path.begin(), path.end(), '\\', '/');
      size_t slash = path.rfind('/');
      if (slash != std::string::npos) path = path.substr(slash + 1);
      std::string type = VHttpBytes(part.contentType);
      m_bBadName = m_bBadName || !HeaderSafe(path) || type.find_first_of("\r\n") != std::string::npos;
      h += "; filename=\"" + path + "\"\r\nContent-Type: " + VHttpBytes(part.contentType);
    }
    h += "\r\n\r\n";
    part.header = std::move(h);
    total += static_cast<int64_t>(part.header.size()) + part.length;
  }
  total += static_cast<int64_t>(Trailer().size());
  m_nBodyLength = total > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(total);
}

int CVHttpPost::CheckSendable() {
  if (!CVHttpRequestBase::CheckSendable()) return 0;
  if (m_nBodyLength < 0) BuildBody();
  if (m_bBadName) {
    platform::foundation::Console::log("Engine HTTP: POST refused: a multipart name holds a double quote or a line break");
    return 0;
  }
  return 1;
}

int CVHttpPost::GetRequestSize() {
  if (m_nBodyLength < 0) BuildBody();
  SetHeader(CVString("Content-Length"), CVString(std::to_string(m_nBodyLength).c_str()));
  int64_t size = static_cast<int64_t>(HeaderText().size()) + m_nBodyLength;
  return size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(size);
}

int CVHttpPost::ReadRequestData(unsigned char* out, int offset, int max) {
  if (!out || offset < 0 || max < 1) return -1;
  if (m_nBodyLength < 0) GetRequestSize();
  if (m_bBadName) return -1;
  int64_t at = offset;  // position still to copy from, relative to the current segment
  int copied = 0;
  auto text = [&](const std::string& s) {
    if (copied >= max) return;
    int64_t len = static_cast<int64_t>(s.size());
    if (at >= len) {
      at -= len;
      return;
    }
    size_t n = std::min<int64_t>(len - at, max - copied);
    std::memcpy(out + copied, s.data() + at, n);
    copied += static_cast<int>(n);
    at = 0;
  };
  text(HeaderText());
  text(m_strForm);
  for (auto& p : m_parts.Items()) {
    Part& part = p.second;
    text(part.header);
    if (copied >= max) break;
    if (!part.isFile) {
      text(part.data);
      continue;
    }
    if (at >= part.length) {
      at -= part.length;
      continue;
    }
    CVFile file;
    if (!file.Open(part.path, CVFile::modeRead)) return -1;
    if (file.Seek(static_cast<int>(at), 0) != static_cast<unsigned>(at)) return -1;
    int want = std::min<int64_t>(part.length - at, max - copied);
    unsigned got = file.Read(out + copied, static_cast<unsigned>(want));
    if (static_cast<int>(got) != want) return -1;  // the file shrank meanwhile
    copied += want;
    at = 0;
  }
  if (m_parts.GetCount() > 0) text(Trailer());
  return copied;
}

CVHttpRequestBase* CVHttpPost::Clone() {
  auto* copy = new CVHttpPost();
  CopyBaseTo(copy);
  copy->m_fields = m_fields;
  for (auto& p : m_parts.Items()) {
    Part part = p.second;
    part.header.clear();
    copy->m_parts.Set(p.first, std::move(part));
  }
  copy->m_nBodyLength = -1;
  return copy;
}

}  // namespace _kestu_vi
