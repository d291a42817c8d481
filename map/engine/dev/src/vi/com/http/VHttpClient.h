// The engine's asynchronous HTTP/1.1 client. A caller hands it a URL and a
// caller id; a connection picks the request up on the socket manager's
// thread, sends it and reports progress, data and failures as numbered
// events (1000-1016, 1100, 1120) to the observers, all on the socket thread.
// Retries: errors within a 5000 ms window since the last progress, and up to
// the retry limit of time-outs. With two or more connections and parallel
// mode on, a GET is fetched in ranged blocks side by side.
//
// Threads: setters, RequestGet/RequestPost/RepeatRequest/CancelRequest and
// the readers may be called from any thread; events run on the socket
// thread, where observers may call back into the client. Each member below
// is grouped under its one owner. Destruction cancels and detaches every
// connection before any is deleted: no callback reaches a destroyed client
// (it must not run on the socket thread, inside one of its own events).
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "map/engine/dev/inc/vi/vos/VBundle.h"
#include "map/engine/dev/inc/vi/vos/VMutex.h"
#include "map/engine/dev/inc/vi/vos/VTempl.h"
#include "map/engine/dev/src/vi/com/http/VHttpSocket.h"

namespace _kestu_vi {

class CVHttpClient;
class CVHttpRequestBase;

// Passed with every event.
struct tagHttpRequestInfo {
  int method;            // 0 GET, 1 POST
  int requestType;       // SetRequestType
  unsigned int callerId; // the id given with the request
};

class CVHttpEventObserver {
 public:
  virtual ~CVHttpEventObserver() = default;
  // Returning 1 hides the event from the observers attached later.
  virtual int Update(CVHttpClient* client, int event, void* data, unsigned int length, tagHttpRequestInfo* info) = 0;
};

class CVHttpClient {
 public:
  struct tag_PostDataInfo {
    CVString name;
    CVString path;
    CVString contentType;
    int length = 0;
    std::string data;  // bytes of a byte part; empty for a file part
    bool isFile = false;
  };

  static int GlobalInit();
  static int GlobalUnInit();
  static int IsGlobalInit();

  CVHttpClient();
  virtual ~CVHttpClient();
  CVHttpClient(const CVHttpClient&) = delete;
  CVHttpClient& operator=(const CVHttpClient&) = delete;

  int Init(int count, int blockSize);
  int AttachHttpEventObserver(CVHttpEventObserver* observer);
  // Null removes every observer.
  int DetachHttpEventObserver(CVHttpEventObserver* observer);
  void SetRequestType(int type) { m_nRequestType = type; }
  int GetRequestType() const { return m_nRequestType; }
  void SetTimeOut(unsigned int ms);
  unsigned int GetTimeOut() const { return m_nTimeOut; }
  void SetRetryCount(int n) {
    if (n >= 0) m_nRetryLimit = n;
  }
  void SetUseGzip(int on) { m_bGzip = on ? 1 : 0; }
  int GetUseGzip() const { return m_bGzip; }
  void SetKeepAlive(int) { m_bKeepAlive = 0; }
  void SetDetailedError(int on) { m_bDetailedError = on ? 1 : 0; }
  void SetMultiSocketDownload(int on, int blockSize);
  int IsMultiSocketDownload() const { return m_bParallel; }
  int GetBlockSize() const { return m_nBlockSize; }
  void SetMMProxyMode(int mode);
  void EnableMMProxy(int on) { m_bProxyPermitted = on ? 1 : 0; }
  int GetMMProxyMode() const { return m_nProxyMode; }
  int IsMMProxyPermitted() const { return m_bProxyPermitted; }
  void SetNetworkOverride(int on, int parallel, int gzip);
  void AddHeader(const CVString& name, const CVString& value);
  void ClearHeaders();
  int GetHeaderCount();
  void AddPostParam(const CVString& name, const CVString& value);
  void ClearPostParams();
  // Parts of the next POST (multipart): bytes, or a file by path.
  int AddPostData(const CVString& name, const unsigned char* bytes, int length);
  int AddPostFile(const CVString& name, const CVString& path, const CVString& contentType);
  void ClearPostData();

  // 0 for an empty URL or before GlobalInit. A URL that may not go out (not
  // http or https; plain http to a host that is neither loopback nor listed
  // in MAP_CLEARTEXT_HOSTS) fails with 1004 when picked up, before any
  // connection is made, and the refusal is logged with the host.
  int RequestGet(const CVString& url, unsigned int callerId, int flag, int newRecord);
  int RequestPost(const CVString& url, unsigned int callerId, int newRecord);
  // Queues the current URL again, or (useRedirect) the target of the last
  // 302. A 302 is reported (1120) only for an http(s) target that keeps
  // https, and at most 16 times in a row from a caller's own request; else
  // the answer ends with 1006.
  int RepeatRequest(int useRedirect, int keepRecord);
  int CancelRequest();
  int IsBusy();
  int GetCheckCode(CVString& out);
  // The answer's status (parallel GET: the first block's), also after 1003.
  int GetStatusCode();
  int GetContentLength();
  int ReadData(void* buf, int n);
  int IsWholeBodyMode() const { return m_bWholeBody; }
  CVBundle GetStatistics();
  // The proxy query URL of url (MAP_CLIENT_HOST + "/?qt=rg&mmproxyver=1&url=" ... "&rc=0").
  CVString BuildMMProxyUrl(const CVString& url);
  // The absolute URL the last 302's Location names.
  CVString GetRedirectUrl() {
    CVMutexLock guard(m_pendingLock);
    return m_strRedirectUrl;
  }
  int GetConnectionCount() const { return m_nSocketCnt; }
  CVHttpSocket* GetConnection(int i) { return i >= 0 && i < m_nSocketCnt ? m_sockets[static_cast<size_t>(i)] : nullptr; }

  // Written directly by callers; requests then carry their Range as a query
  // parameter too.
  std::atomic<int> m_bRangeInQuery{0};

 private:
  static int SocketProc(void* context, CVHttpSocket* connection, int flag);
  int OnSocketEvent(CVHttpSocket* connection, int flag);
  void StartPending();
  void OnConnectionEvent(CVHttpSocket* connection, int code);
  int ConnectionIndex(CVHttpSocket* connection) const;
  bool ParallelApplies() const;
  void Report(int event, void* data, unsigned int length);
  // The last event of the running request, which carries no data: the body
  // is no longer in use, so a request queued from now on empties it.
  void ReportEnd(int event);
  CVHttpRequestBase* BuildRequest(int method, int first, int last);
  void SendGet();
  void SendPost();
  void StopSockets();
  void ResetBody();
  void EmptyIdleBody();
  int Reserve(int64_t need);
  int AppendData(CVHttpSocket* connection);
  int AppendParallel(CVHttpSocket* connection, int index);
  // The assembled prefix, placed by connection index, as 1002 events.
  void ReportAssembled(int index);
  void Complete(CVHttpSocket* connection, int index);
  int FinishBody();
  void DeliverBody();
  void OnFailure(CVHttpSocket* connection, int index, int code);
  // pause: ms on the engine tick before the running request goes out again.
  void Retry(CVHttpSocket* connection, int index, unsigned int pause);
  // Parallel ranged download (VHttpClientBlocks.cc).
  void SendFirstBlock();
  void RequeueBlock(CVHttpSocket* connection, int index);
  void ReportAvailable();  // available bytes as 1002 events of at most kPortion
  void OnParallelStatus(CVHttpSocket* connection);
  void OnParallelHeaders(CVHttpSocket* connection, int index);
  void DispatchBlocks();
  void QueueUrl(const CVString& url, int method, unsigned int callerId);
  // Wakes the connections for a queued request (a POST: the first only).
  void PostStart(int method, const CVString& url);
  // The running request again (a retry), unless a newer one is waiting; it
  // waits pause ms on the engine tick before it starts.
  void Requeue(unsigned int pause = 0);
  // Socket thread: ends the running request (its last event follows), while
  // a request the caller queued meanwhile still goes out; a retry copy of
  // the running one is dropped.
  void EndRunning();
  // After a cancel posted to a connection (which drops its queued starts):
  // the start of a request the caller queued meanwhile, posted again.
  void RestartPending();
  int SubmitPost(const CVString& url, unsigned int callerId, int newRecord);
  int RedirectAllowed(const CVString& location, CVString& target);
  // A fresh request record (takes the stat lock); resetRetries also starts
  // the error retries again.
  void BeginRecord(bool resetRetries);
  void RecordTiming(int code);

  // ---- set by Init before the client is used; read-only afterwards ----
  std::vector<CVHttpSocket*> m_sockets;
  // Atomic: the socket thread polls the first connections while Init still
  // makes the others; it stays 0 until every connection is made.
  std::atomic<int> m_nSocketCnt{0};
  int m_bInit = 0;
  static const int kRetryWindow = 5000;  // ms without progress in which errors are retried
  static const int kRefusedPause = 100;  // ms between tries of a refused connection
  static const int kMaxErrorRetries = 10;
  static const int kMaxRedirects = 16;
  static const int kPortion = 102400;    // bytes per 1002 event at most
  static const int kProgressive = 1;     // data is reported as it arrives

  // ---- any thread, atomic: settings written by callers (and the pool),
  // read when the next request starts ----
  std::atomic<int> m_bGzip{0};
  std::atomic<int> m_nRetryLimit{3};
  std::atomic<int> m_nRequestType{-1};
  std::atomic<int> m_bDetailedError{0};
  std::atomic<int> m_bKeepAlive{0};
  std::atomic<unsigned int> m_nTimeOut{10000};
  std::atomic<int> m_bProxyPermitted{0};
  std::atomic<int> m_nProxyMode{0};
  std::atomic<int> m_nBlockSize{204800};
  std::atomic<int> m_bParallel{0};
  std::atomic<int> m_bOverrideOn{0};
  std::atomic<int> m_nOverrideParallel{-1};
  std::atomic<int> m_nOverrideGzip{-1};
  // Progress and retry bookkeeping: reset by callers starting a record,
  // moved by the socket thread.
  std::atomic<unsigned int> m_nLastProgress{0};
  std::atomic<int> m_nErrorRetries{0};
  std::atomic<int> m_nRedirectHops{0};  // 302s followed since the caller's request

  // ---- written on the socket thread, atomic for readers on any thread ----
  std::atomic<int> m_nMethod{0};        // of the request last started
  std::atomic<int> m_bStarting{0};      // a request taken from pending, not yet on a connection
  std::atomic<int> m_bRunParallel{0};   // that request is a parallel ranged GET
  std::atomic<int> m_nLastEvent{0};
  std::atomic<int> m_bWholeBody{0};
  std::atomic<int> m_nFirstStatus{0};
  std::atomic<int> m_nTotalSize{0};
  std::atomic<int> m_nStatusCode{0};
  std::atomic<int> m_nContentLength{0};

  // ---- under m_pendingLock (written there on the socket thread for the
  // current ones, which the socket thread also reads without it) ----
  CVMutex m_pendingLock;
  CVString m_strPendingUrl;
  unsigned int m_nPendingId = 0;
  int m_nPendingMethod = 0;
  int m_bPendingRetry = 0;  // the pending URL is the running request requeued
  unsigned int m_nCancels = 0;  // CancelRequest calls
  unsigned int m_nRetryDue = 0;  // engine tick before which that retry does not start
  int m_nFlag = 0;
  CVString m_strCurrentUrl;
  CVString m_strRedirectUrl;
  unsigned int m_nCurrentId = 0;

  // ---- under m_bufferLock ----
  CVMutex m_bufferLock;
  unsigned char* m_pBody = nullptr;
  int m_nAvailable = 0;   // bytes ready to hand out
  int m_nUsed = 0;        // bytes written (parallel: up to the furthest block)
  int m_nCapacity = 0;
  int m_nConsumed = 0;
  std::vector<int> m_blocks;  // starts of blocks not yet handed out
  CVString m_strCheckCode;
  // A started request may still use the body: set when a connection takes
  // it up, cleared once its last event is out (a 1003 body after its
  // delivery). While it is set, a new request leaves the body to its start.
  int m_bInFlight = 0;

  // ---- under m_fieldsLock ----
  CVMutex m_fieldsLock;
  CVOrderedMap<CVString> m_headers;  // caller headers
  CVOrderedMap<CVString> m_fields;   // form fields
  std::vector<tag_PostDataInfo> m_parts;

  // ---- under m_observerLock (held for a whole broadcast) ----
  CVMutex m_observerLock;
  std::vector<CVHttpEventObserver*> m_observers;

  // ---- under m_statLock ----
  CVMutex m_statLock;
  CVBundle m_requestRecord;
  CVBundle m_timingRecord;
  int m_nRepeatCount = 0;

  // ---- socket thread only ----
  // The settings the running request was started with (a setter called
  // meanwhile applies to the next request).
  int m_nRunBlockSize = 204800;
  int m_nRunProxyMode = 0;
  int m_bRunGzip = 0;
  int m_bRunRangeInQuery = 0;
  int m_nRetryCounter = 0;          // time-outs in the current request
  std::vector<int> m_ownerStart;    // per connection: block start, -1 none
  std::vector<int> m_ownerEnd;      // per connection: block's last byte
  std::vector<int> m_ownerDone;     // per connection: bytes of the block placed
  int m_nRangeStart = 0;
  int m_nRangeEnd = 0;
  int m_bRangeFailure = 0;
  int m_bWholeInFirst = 0;
};

}  // namespace _kestu_vi
