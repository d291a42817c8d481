/*
 * Turns the bytes of an answer, cut at any point, into a status, headers and a decoded body. Feed
 * collects single bytes as raw header text until the blank line, which triggers the header parse;
 * the rest of that piece and later pieces are body, stored directly or through the chunk state
 * machine. Both ways end in AppendBody, which grows the buffer and enforces the caps. The received
 * count covers the whole answer while the available count falls as bytes are read, so completeness
 * is judged by the first. Flags and chunk state persist, so Reset has to come before the next
 * answer.
 */
#include "map/engine/dev/src/vi/com/http/VHttpResponse.h"

#include <cctype>
#include <cstring>

#include "map/engine/dev/src/vi/com/http/VHttpText.h"
#include "map/engine/dev/src/vi/com/util/gzip/GZipHelper.h"

namespace _kestu_vi {

namespace {

// Decimal number at the start of s (after blanks); -1 when none or too big.
long long LeadingNumber(const std::string& s, size_t from = 0) {
  size_t i = from;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  long long v = 0;
  size_t start = i;
  for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
    v = v * 10 + (s[i] - '0');
    // Tested after each digit, so v cannot overflow: 2147483647 is accepted, 2147483648 gives -1.
    if (v > 0x7FFFFFFF) return -1;
  }
  return i == start ? -1 : v;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

CVHttpResponse::CVHttpResponse() {
  m_bodyLock.Create();
  m_nMaxBody = static_cast<int>(VHttpMaxAnswerBytes());
}

CVHttpResponse::~CVHttpResponse() { CVMem::Deallocate(m_pBody); }

// The body buffer and its capacity are kept for the next answer; only the counts return to zero.
void CVHttpResponse::Reset() {
  CVMutexLock guard(m_bodyLock);
  m_bStatusDone = m_bHeadersDone = m_nStatus = m_bChunked = m_bGzip = 0;
  // -1 stands for "not given", because 0 is a real length and a real range start.
  m_nContentLength = m_nRangeFirst = m_nRangeLast = m_nRangeTotal = -1;
  m_nAvailable = m_nReceived = 0;
  m_header.clear();
  m_headers.RemoveAll();
  m_nDigits = m_nChunkLeft = m_nChunkError = 0;
  m_nChunkState = 1;
  m_trailer.clear();
  m_bPeerClosed = 0;
  m_nMaxBody = static_cast<int>(VHttpMaxAnswerBytes());
}

int CVHttpResponse::Feed(const unsigned char* data, int n) {
  if (!data || n < 1) return -6;
  int i = 0;
  if (!m_bHeadersDone) {
    // The increment also runs after the byte that ends the header block, so i then points at the
    // first body byte.
    for (; i < n && !m_bHeadersDone; ++i) {
      int r = FeedHeaderByte(data[i]);
      if (r < 0) return r;
    }
    if (i >= n) return 0;
  }
  return FeedBody(data + i, n - i);
}

int CVHttpResponse::FeedHeaderByte(unsigned char c) {
  if (m_bHeadersDone) return -5;
  if (static_cast<int>(m_header.size()) >= kMaxHeaderBytes) return -5;
  m_header.push_back(static_cast<char>(c));
  size_t len = m_header.size();
  // The status line is parsed at its own line end, so the status is known while headers are still
  // arriving.
  if (!m_bStatusDone && len >= 3 && c == '\n' && m_header[len - 2] == '\r') ParseStatusLine();
  if (len >= 5 && m_header.compare(len - 4, 4, "\r\n\r\n") == 0) {
    if (!m_bStatusDone) ParseStatusLine();
    return ParseHeaders();
  }
  return 0;
}

void CVHttpResponse::ParseStatusLine() {
  m_bStatusDone = 1;
  // Stays in place on each early return below, so a malformed line is reported as a status and not
  // as a parse error: "HTTP/1.1 20x" gives 404.
  m_nStatus = 404;
  size_t eol = m_header.find("\r\n");
  std::string line = m_header.substr(0, eol);
  size_t sp1 = line.find(' ');
  if (sp1 == std::string::npos || sp1 + 1 >= line.size()) return;
  size_t sp2 = line.find(' ', sp1 + 1);
  // The reason phrase is optional: "HTTP/1.1 200" is a 200.
  std::string code = line.substr(sp1 + 1, sp2 == std::string::npos ? std::string::npos : sp2 - sp1 - 1);
  if (code.empty() || code.size() > 14) return;
  for (char ch : code)
    if (!std::isdigit(static_cast<unsigned char>(ch))) return;
  long long v = LeadingNumber(code);
  if (v >= 0) m_nStatus = static_cast<int>(v);
}

int CVHttpResponse::ParseHeaders() {
  m_bHeadersDone = 1;
  // Starts behind the first line end, which skips the status line. Lines without a colon, the
  // closing blank line among them, are passed over.
  size_t pos = m_header.find('\n');
  pos = pos == std::string::npos ? m_header.size() : pos + 1;
  while (pos < m_header.size()) {
    size_t eol = m_header.find('\n', pos);
    if (eol == std::string::npos) break;
    std::string line = m_header.substr(pos, eol - pos);
    pos = eol + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t colon = line.find(':');
    if (colon == std::string::npos || colon == 0) continue;
    std::string name = Lower(line.substr(0, colon));
    // The value starts after the colon and any blanks (none are required).
    size_t v = colon + 1;
    while (v < line.size() && (line[v] == ' ' || line[v] == '\t')) ++v;
    size_t e = line.size();
    while (e > v && (line[e - 1] == ' ' || line[e - 1] == '\t')) --e;
    std::string value = line.substr(v, e - v);
    CVString key = VHttpString(name);
    m_headers.SetAt(key.GetBuffer(), VHttpString(value));
    if (name == "transfer-encoding" && value.find("chunked") != std::string::npos) m_bChunked = 1;
    if (name == "content-encoding" && value.find("gzip") != std::string::npos) m_bGzip = 1;
    if (name == "content-length" && !value.empty()) {
      long long n = LeadingNumber(value);
      if (n < 0) return -5;  // negative, absent or over 2^31
      m_nContentLength = static_cast<int>(n);
    }
    if (name == "content-range" && !value.empty()) {
      size_t sp = value.find(' ');
      size_t dash = value.find('-');
      size_t slash = value.find('/');
      m_nRangeFirst = sp == std::string::npos ? -1 : static_cast<int>(LeadingNumber(value, sp + 1));
      m_nRangeLast = dash == std::string::npos ? -1 : static_cast<int>(LeadingNumber(value, dash + 1));
      m_nRangeTotal = slash == std::string::npos ? -1 : static_cast<int>(LeadingNumber(value, slash + 1));
    }
  }
  if (m_bChunked) m_nContentLength = -1;  // chunking wins over a length
  // Refuses an answer by its announced length, before any of its body is buffered.
  if (m_nContentLength > m_nMaxBody) return -5;
  return 0;
}

int CVHttpResponse::GetHeader(CVString& name, CVString& value) const {
  // Header names were lower-cased when stored, so the lookup does not depend on the case the
  // server used.
  name.MakeLower();
  if (name.IsEmpty()) return 0;
  return m_headers.Lookup(name.GetBuffer(), value);
}

int CVHttpResponse::IsCloseDelimited() const {
  if (!m_bHeadersDone || m_bChunked || m_nContentLength >= 0) return 0;
  // These statuses never carry a body, so there is no close to wait for.
  if ((m_nStatus >= 100 && m_nStatus < 200) || m_nStatus == 204 || m_nStatus == 304) return 0;
  return 1;
}

int CVHttpResponse::IsComplete() const {
  if (!m_bHeadersDone) return 0;
  if (m_bChunked) return m_nChunkState == 8 ? 1 : 0;
  // Without a length, a 204 is complete as soon as its headers are, while a close-delimited 200
  // waits for SetPeerClosed. A length of 0 is complete with the headers too, through the
  // comparison below.
  if (m_nContentLength < 0) return IsCloseDelimited() ? m_bPeerClosed : 1;
  return m_nReceived == m_nContentLength ? 1 : 0;
}

int CVHttpResponse::AppendBody(const unsigned char* data, int n) {
  if (n <= 0) return 0;
  CVMutexLock guard(m_bodyLock);
  // The cap applies to all bytes received, so reading the buffer empty in between does not raise
  // it. The sum is 64-bit; once it has passed, the int sum in the next test cannot overflow.
  if (static_cast<int64_t>(m_nReceived) + n > m_nMaxBody) return -5;
  if (m_nContentLength >= 0 && !m_bChunked && m_nReceived + n > m_nContentLength)
    n = m_nContentLength - m_nReceived;  // bytes past the length are no part of it
  if (n <= 0) return 0;
  int64_t need = static_cast<int64_t>(m_nAvailable) + n;
  if (need > m_nBodyCapacity) {
    // Doubling keeps reallocations rare: with 10240 allocated, 9000 waiting and 3000 new bytes,
    // need is 12000 and the capacity becomes 20480. A first piece of 21504 bytes exceeds the 10240
    // start and gets exactly its size.
    int64_t cap = m_nBodyCapacity ? m_nBodyCapacity * 2LL : 10240;
    if (cap < need) cap = need;
    if (cap > 0x7FFFFFFF) cap = 0x7FFFFFFF;
    auto* grown = static_cast<unsigned char*>(CVMem::Reallocate(m_pBody, static_cast<unsigned>(cap)));
    if (!grown && !m_pBody) grown = static_cast<unsigned char*>(CVMem::Allocate(static_cast<unsigned>(cap), __FILE__, __LINE__));
    // A failed growth gives up the old buffer and the unread bytes in it; pointer, capacity and
    // count are cleared together so that they keep agreeing.
    if (!grown) {
      CVMem::Deallocate(m_pBody);
      m_pBody = nullptr;
      m_nBodyCapacity = m_nAvailable = 0;
      return -1;
    }
    m_pBody = grown;
    m_nBodyCapacity = static_cast<int>(cap);
  }
  std::memcpy(m_pBody + m_nAvailable, data, static_cast<size_t>(n));
  m_nAvailable += n;
  m_nReceived += n;
  return 0;
}

int CVHttpResponse::FeedBody(const unsigned char* data, int n) {
  if (n < 0) return -6;
  if (n == 0) return 0;
  if (m_bChunked) return FeedChunked(data, n);
  return AppendBody(data, n);
}

// States: 1 size digits, 2 rest of the size line, 3 its LF, 4 data, 5 and 6 the CR LF after data,
// 9 trailer text, 10 its LF, 11 start of a trailer line, 8 complete. "5\r\nhello\r\n0\r\n\r\n"
// runs 1, 2, 3, 4, 5, 6, 1, 2, 3, 9, 11, 8. All progress lives in members, so a piece may end in
// any state.
int CVHttpResponse::FeedChunked(const unsigned char* data, int n) {
  auto fail = [this](int code) {
    // The recorded code tells the cause: 1 size too long or too large, 2 no size digits, 3 no CR
    // LF after the data, 5 unknown state.
    m_nChunkError = code;
    return -5;
  };
  int i = 0;
  while (i < n) {
    unsigned char c = data[i];
    switch (m_nChunkState) {
      case 1:
        if (std::isxdigit(c)) {
          if (m_nDigits >= 16) return fail(1);
          m_szDigits[m_nDigits++] = static_cast<char>(c);
          ++i;
        } else {
          if (m_nDigits == 0) return fail(2);
          long long v = 0;
          for (int k = 0; k < m_nDigits; ++k) {
            int d = std::isdigit(static_cast<unsigned char>(m_szDigits[k])) ? m_szDigits[k] - '0'
                                                                              : (std::tolower(m_szDigits[k]) - 'a' + 10);
            v = v * 16 + d;
            // A chunk that cannot fit the answer cap is refused, never wrapped.
            if (v > m_nMaxBody) return fail(1);
          }
          m_nChunkLeft = static_cast<int>(v);
          // The byte that ended the digits is not consumed; state 2 looks at it again, since it
          // may be the CR.
          m_nChunkState = 2;
        }
        break;
      case 2:
        if (c == '\r') m_nChunkState = 3;
        // Everything up to the CR is skipped, so chunk extensions after the size have no effect.
        ++i;
        break;
      case 3:
        // A size of 0 marks the last chunk and leads to the trailer instead of data.
        if (c == '\n') m_nChunkState = m_nChunkLeft > 0 ? 4 : 9;
        ++i;
        break;
      case 4: {
        int take = n - i < m_nChunkLeft ? n - i : m_nChunkLeft;
        int r = AppendBody(data + i, take);
        if (r < 0) return r;
        i += take;
        m_nChunkLeft -= take;
        if (m_nChunkLeft == 0) m_nChunkState = 5;
        break;
      }
      case 5:
        if (c != '\r') return fail(3);
        m_nChunkState = 6;
        ++i;
        break;
      case 6:
        if (c != '\n') return fail(3);
        m_nDigits = 0;
        m_nChunkLeft = 0;
        m_nChunkState = 1;
        ++i;
        break;
      case 8:
        return c == '\n' ? 0 : -5;  // complete: the rest of the piece is ignored
      case 9:
        if (c == '\r') {
          if (m_trailer.empty()) {
            // An empty trailer line means the block is ending; the CR is left for state 11, which
            // takes it as the final one.
            m_nChunkState = 11;
          } else {
            m_trailer.clear();
            m_nChunkState = 10;
            ++i;
          }
        } else {
          if (static_cast<int>(m_trailer.size()) >= kMaxHeaderBytes) return -5;
          m_trailer.push_back(static_cast<char>(c));
          ++i;
        }
        break;
      case 10:
        if (c != '\n') return -5;
        m_nChunkState = 11;
        ++i;
        break;
      case 11:
        if (c == '\r') {
          // Completion is reached at this CR, so IsComplete is already true before the last LF
          // arrives.
          m_nChunkState = 8;
          ++i;
        } else {
          m_nChunkState = 9;
        }
        break;
      default:
        return fail(5);
    }
  }
  return 0;
}

int CVHttpResponse::ReadBody(unsigned char* out, int n) {
  if (!out || n == 0) return -1;
  if (n < 0) return -1;
  CVMutexLock guard(m_bodyLock);
  int take = n < m_nAvailable ? n : m_nAvailable;
  if (take <= 0) return 0;
  std::memcpy(out, m_pBody, static_cast<size_t>(take));
  // Unread bytes move to the front, so the buffer starts with the next byte to read. The ranges
  // may overlap, hence memmove.
  std::memmove(m_pBody, m_pBody + take, static_cast<size_t>(m_nAvailable - take));
  m_nAvailable -= take;
  return take;
}

int CVHttpResponse::PeekBody(const unsigned char** data) {
  CVMutexLock guard(m_bodyLock);
  // The pointer leads into the live buffer and the lock ends with this call: a later Feed may
  // reallocate the buffer and ReadBody shifts it, so use the bytes before either runs.
  if (data) *data = m_pBody;
  return m_nAvailable;
}

}  // namespace _kestu_vi
