// Parser of one HTTP/1.1 answer, fed in arbitrary pieces: status code,
// headers (lower-cased names), Content-Length, Content-Range, gzip flag, and
// the body (chunked transfer encoding decoded). Each connection owns one,
// reset for every answer; used on the socket thread (the body buffer is
// guarded by its lock).
#pragma once

#include <string>

#include "map/engine/dev/inc/vi/vos/VMapTempl.h"
#include "map/engine/dev/inc/vi/vos/VMutex.h"

namespace _kestu_vi {

class CVHttpResponse {
 public:
  CVHttpResponse();
  ~CVHttpResponse();
  CVHttpResponse(const CVHttpResponse&) = delete;
  CVHttpResponse& operator=(const CVHttpResponse&) = delete;

  void Reset();
  // 0 on success; -6 for n < 1; -1 when a buffer cannot grow; -5 for
  // malformed data, an answer over the answer cap, or bytes after the header
  // block once done (header stage).
  int Feed(const unsigned char* data, int n);
  // Lower-cases name in place; 1 and the value when present.
  int GetHeader(CVString& name, CVString& value) const;
  int IsComplete() const;
  // True when the body runs to the close of the connection (no length, not
  // chunked, a status that carries a body).
  int IsCloseDelimited() const;
  // The peer closed the connection: a close-delimited body is complete.
  void SetPeerClosed() { m_bPeerClosed = 1; }
  // Copies up to n body bytes from the front; the count, -1 for null out or n 0.
  int ReadBody(unsigned char* out, int n);
  // Bytes waiting in the body buffer, without taking them.
  int PeekBody(const unsigned char** data);

  int IsStatusLineDone() const { return m_bStatusDone; }
  int IsHeadersDone() const { return m_bHeadersDone; }
  int GetStatus() const { return m_nStatus; }
  int IsChunked() const { return m_bChunked; }
  int IsGzip() const { return m_bGzip; }
  int GetContentLength() const { return m_nContentLength; }
  int GetRangeFirst() const { return m_nRangeFirst; }
  int GetRangeLast() const { return m_nRangeLast; }
  int GetRangeTotal() const { return m_nRangeTotal; }
  int GetAvailable() const { return m_nAvailable; }
  int GetReceived() const { return m_nReceived; }
  int GetChunkState() const { return m_nChunkState; }
  int GetChunkError() const { return m_nChunkError; }

  // Caps: the body (MAP_HTTP_MAX_ANSWER_BYTES, read at each Reset) and the
  // header block and trailer lines (256 KiB).
  static const int kMaxHeaderBytes = 256 * 1024;

 private:
  int FeedHeaderByte(unsigned char c);
  void ParseStatusLine();
  int ParseHeaders();
  int FeedBody(const unsigned char* data, int n);
  int FeedChunked(const unsigned char* data, int n);
  int AppendBody(const unsigned char* data, int n);

  int m_bStatusDone = 0;
  int m_bHeadersDone = 0;
  int m_nStatus = 0;
  int m_bChunked = 0;
  int m_bGzip = 0;
  int m_nContentLength = -1;
  int m_nRangeFirst = -1, m_nRangeLast = -1, m_nRangeTotal = -1;
  int m_nAvailable = 0;
  int m_nReceived = 0;
  CVMapStringToString m_headers;
  std::string m_header;     // raw status line and headers
  unsigned char* m_pBody = nullptr;
  int m_nBodyCapacity = 0;
  mutable CVMutex m_bodyLock;
  char m_szDigits[17] = {};
  int m_nDigits = 0;
  int m_nChunkState = 1;
  int m_nChunkLeft = 0;
  int m_nChunkError = 0;
  std::string m_trailer;
  int m_bPeerClosed = 0;
  int m_nMaxBody = 0;
};

}  // namespace _kestu_vi
