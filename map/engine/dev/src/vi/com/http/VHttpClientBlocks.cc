// The client's parallel ranged download: the first block fixes total size,
// status and check code; the other blocks are handed to idle connections
// and placed in the body buffer; the prefix assembled in order is reported.
// All of it runs on the socket thread, inside the client's event handling.
#include "map/engine/dev/src/vi/com/http/VHttpClient.h"

#include <algorithm>
#include <cstring>

#include "map/engine/dev/src/vi/com/http/VHttpRequestBase.h"
#include "map/engine/dev/src/vi/com/util/gzip/GZipHelper.h"

namespace _kestu_vi {

namespace {

// "bytes=A-B" → A and B (B 0 when absent).
void ParseRange(const CVString& value, int& start, int& end) {
  std::string v = VHttpBytes(value);
  start = end = 0;
  size_t eq = v.find('=');
  size_t dash = v.find('-');
  if (eq != std::string::npos) start = std::atoi(v.c_str() + eq + 1);
  if (dash != std::string::npos) end = std::atoi(v.c_str() + dash + 1);
  if (start < 0) start = 0;
  if (end < 0) end = 0;
}

}  // namespace

void CVHttpClient::SendFirstBlock() {
  CVString range;
  {
    CVMutexLock guard(m_fieldsLock);
    const CVString* r = m_headers.Find(CVString("Range"));
    if (r) range = *r;
  }
  if (!range.IsEmpty())
    ParseRange(range, m_nRangeStart, m_nRangeEnd);
  else
    m_nRangeStart = m_nRangeEnd = 0;
  int first = m_nRangeStart;
  int last = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(first) + m_nRunBlockSize - 1, 0x7FFFFFFF));
  CVHttpRequestBase* request = BuildRequest(0, first, last);
  int ok = m_sockets[0]->SetRequest(request);
  delete request;
  if (!ok) {
    ReportEnd(1004);
    return;
  }
  m_ownerStart[0] = first;
  m_ownerEnd[0] = last;
  m_ownerDone[0] = 0;
}

void CVHttpClient::RequeueBlock(CVHttpSocket* connection, int index) {
  size_t i = static_cast<size_t>(index);
  // From where it stopped, also when only the range's last byte is missing:
  // the bytes before it may have been handed out already, and asked for
  // again they would land before the buffer.
  int start = m_ownerStart[i] + m_ownerDone[i];
  if (start > m_nRangeEnd) start = m_ownerStart[i];
  {
    CVMutexLock guard(m_bufferLock);
    m_blocks.insert(m_blocks.begin(), start);
  }
  m_ownerStart[i] = -1;
  m_ownerDone[i] = 0;
  connection->SetStopped(1);
  DispatchBlocks();
}

void CVHttpClient::OnParallelStatus(CVHttpSocket* connection) {
  int status = connection->Answer().GetStatus();
  if (m_nFirstStatus != 0 && status != m_nFirstStatus) {
    EndRunning();
    ReportEnd(1006);
  }
}

void CVHttpClient::OnParallelHeaders(CVHttpSocket* connection, int index) {
  CVHttpResponse& a = connection->Answer();
  if (m_nTotalSize > 0) {
    CVString name("CheckCode"), code;
    a.GetHeader(name, code);
    CVString stored;
    {
      CVMutexLock guard(m_bufferLock);
      stored = m_strCheckCode;
    }
    if (a.GetRangeTotal() != m_nTotalSize || code.Compare(stored) != 0) {
      EndRunning();
      ReportEnd(1006);
      Report(1009, nullptr, 0);
    }
    return;
  }
  if (index != 0 || m_nFirstStatus != 0) return;
  int status = a.GetStatus();
  if (a.GetRangeTotal() < 0) {
    // No ranges in this answer: without a length it is the whole answer, as
    // is a redirect (which then reaches the redirect check); an answer with
    // a length fails as no block of the entity when its bytes are placed.
    if (a.GetContentLength() < 0 || status == 302) {
      m_nFirstStatus = status;
      m_bWholeInFirst = 1;
    }
    return;
  }
  if (a.GetRangeFirst() != m_nRangeStart) return;
  m_nFirstStatus = status;
  int total = a.GetRangeTotal();
  if (static_cast<int64_t>(total) > VHttpMaxAnswerBytes()) {
    EndRunning();
    ReportEnd(1006);
    return;
  }
  m_nTotalSize = total;
  CVString name("CheckCode"), code;
  a.GetHeader(name, code);
  {
    CVMutexLock guard(m_bufferLock);
    m_strCheckCode = code;
    m_blocks.clear();
  }
  if (m_nRangeEnd == 0 || m_nRangeEnd >= total) m_nRangeEnd = total - 1;
  if (m_ownerEnd[0] > m_nRangeEnd) m_ownerEnd[0] = m_nRangeEnd;
  if (a.GetContentLength() >= 1 && a.GetContentLength() == total) {
    m_bWholeInFirst = 1;
    return;
  }
  {
    CVMutexLock guard(m_bufferLock);
    int bs = m_nRunBlockSize;
    for (int64_t s = static_cast<int64_t>(m_nRangeStart) + bs; s < m_nRangeEnd; s += bs)
      m_blocks.push_back(static_cast<int>(s));
  }
  for (size_t i = 1; i < m_sockets.size(); ++i) m_sockets[i]->SetStopped(1);
  DispatchBlocks();
}

void CVHttpClient::DispatchBlocks() {
  for (size_t i = 0; i < m_sockets.size(); ++i) {
    int s;
    {
      CVMutexLock guard(m_bufferLock);
      if (m_blocks.empty()) return;
      if (m_sockets[i]->IsBusy()) continue;
      s = m_blocks.front();
      m_blocks.erase(m_blocks.begin());
    }
    int bs = m_nRunBlockSize;
    int64_t b = m_nRangeStart + (static_cast<int64_t>(s - m_nRangeStart) / bs + 1) * bs;
    int e = (b < m_nRangeEnd || m_nRangeEnd < 1) ? static_cast<int>(b - 1) : m_nRangeEnd;
    CVHttpRequestBase* request = BuildRequest(0, s, e);
    int ok = m_sockets[i]->SetRequest(request);
    delete request;
    if (!ok) {
      Report(1004, nullptr, 0);
      return;
    }
    m_ownerStart[i] = s;
    m_ownerEnd[i] = e;
    m_ownerDone[i] = 0;
  }
}

int CVHttpClient::AppendParallel(CVHttpSocket* connection, int index) {
  CVHttpResponse& a = connection->Answer();
  size_t i = static_cast<size_t>(index);
  const unsigned char* p = nullptr;
  int n = a.PeekBody(&p);
  std::vector<unsigned char> bytes;
  if (n > 0) {
    bytes.assign(p, p + n);
    a.ReadBody(bytes.data(), n);
  }
  if (index < 0 || m_ownerStart[i] < 0) return 0;  // a block no longer wanted
  int status = a.GetStatus();
  if (a.GetRangeTotal() < 0 && (status == 200 || status == 206)) {
    EndRunning();
    m_bRangeFailure = 1;
    ReportEnd(1008);
    return 0;
  }
  bool ranged = a.GetRangeFirst() >= 0 && a.GetRangeLast() >= 0;
  int64_t rangeLength = static_cast<int64_t>(a.GetRangeLast()) - a.GetRangeFirst() + 1;
  if (!ranged || (a.GetContentLength() != rangeLength && a.GetContentLength() != a.GetRangeTotal())) {
    EndRunning();
    return -1;
  }
  int start = m_ownerStart[i];
  int blockEnd = m_ownerEnd[i] + 1;
  int take = std::min<int64_t>(n, static_cast<int64_t>(blockEnd) - start - m_ownerDone[i]);
  if (n > 0 && take > 0) {
    CVMutexLock guard(m_bufferLock);
    int64_t off = static_cast<int64_t>(start) - m_nRangeStart + m_ownerDone[i] - m_nConsumed;
    if (off < 0 || !Reserve(off + take)) return -1;
    std::memcpy(m_pBody + off, bytes.data(), static_cast<size_t>(take));
    if (off + take > m_nUsed) m_nUsed = static_cast<int>(off + take);
    m_ownerDone[i] += take;
  }
  ReportAssembled(index);
  return 0;
}

void CVHttpClient::ReportAssembled(int index) {
  int oldAvailable, newAvailable;
  {
    CVMutexLock guard(m_bufferLock);
    // Up to the start of every block another connection owns, and through
    // what this connection has placed of its own.
    int64_t end = static_cast<int64_t>(m_nRangeEnd) + 1;
    for (size_t k = 0; k < m_sockets.size(); ++k) {
      if (m_ownerStart[k] < 0) continue;
      int64_t limit = m_ownerStart[k];
      if (static_cast<int>(k) == index) limit += m_ownerDone[k];
      end = std::min(end, limit);
    }
    for (int s : m_blocks) end = std::min<int64_t>(end, s);
    int64_t avail = end - m_nRangeStart - m_nConsumed;
    if (avail > m_nUsed) avail = m_nUsed;
    oldAvailable = m_nAvailable;
    if (avail <= m_nAvailable) return;
    m_nAvailable = static_cast<int>(avail);
    newAvailable = m_nAvailable;
  }
  if (!kProgressive) return;
  if (m_bWholeBody) {
    Report(1002, m_pBody + oldAvailable, static_cast<unsigned int>(newAvailable - oldAvailable));
    return;
  }
  ReportAvailable();
}

}  // namespace _kestu_vi
