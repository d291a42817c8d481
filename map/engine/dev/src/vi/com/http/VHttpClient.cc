/*
 * Runs one HTTP request at a time over a set of connections and passes its progress and body to
 * observers. A caller's request goes into a single pending slot, where a newer one replaces it,
 * and the connections are woken; the socket thread takes it up in StartPending and sends it.
 * Connection events then come back through OnConnectionEvent, which fills the body buffer, retries
 * or ends the request, and calls Report. The pending slot, body, statistics, header and form
 * fields, and observers each have their own lock. GlobalInit and Init have to come before a
 * request, which is otherwise refused with 0.
 */
#include "map/engine/dev/src/vi/com/http/VHttpClient.h"

#include <algorithm>
#include <cstring>

#include "map/engine/dev/inc/vi/vos/VCMMap.h"
#include "map/engine/dev/inc/vi/vos/VTime.h"
#include "map/engine/dev/src/vi/com/http/VHttpGet.h"
#include "map/engine/dev/src/vi/com/http/VHttpPost.h"
#include "map/engine/dev/src/vi/com/util/gzip/GZipHelper.h"
#include "map/engine/dev/src/vi/vos/vsi/ios/VSocket.h"
#include "platform/foundation/console.h"
#include "platform/foundation/settings.h"

namespace _kestu_vi {

namespace {

// Shared by the whole process: while it is 0, the request methods of every client answer 0.
std::atomic<int> g_bInitialised{0};
std::atomic<int> g_bReported1100{0};
const char* kModule = "vi/vos/com/http";
const CVString kCancelKey("default_cancel_key");

// Null for a code without a key, in which case RecordTiming stores no time for it.
const char* TimingKey(int code) {
  switch (code) {
    case 3: return "conoktm";
    case 4: return "resstoktm";
    case 5: return "resheadctm";
    case 6: return "resdatartm";
    case 7: return "resdatactm";
    case 100:
    case 111: return "conerrtm";  // a refused certificate counts as a connect error
    case 101: return "contouttm";
    case 102: return "serrtm";
    case 103: return "stouttm";
    case 104: return "rerrtm";
    case 105: return "rtouttm";
    case 106: return "dnserrtm";
    case 107: return "dnstouttm";
    case 108: return "dataerrtm";
    case 109: return "allocerrtm";
    case 110: return "nsuprangetm";
    default: return nullptr;
  }
}

}  // namespace

int CVHttpClient::GlobalInit() {
  g_bInitialised = 1;
  CVSocketMan* man = CVSocketMan::GetInstance();
  man->Init(256);
  return man->Start();
}

// Only closes the gate for new requests; the socket manager is not stopped here and requests
// already queued are not cancelled.
int CVHttpClient::GlobalUnInit() {
  g_bInitialised = 0;
  return 1;
}

int CVHttpClient::IsGlobalInit() { return g_bInitialised.load(); }

CVHttpClient::CVHttpClient() {
  m_bufferLock.Create();
  m_pendingLock.Create();
  m_observerLock.Create();
  m_fieldsLock.Create();
  m_statLock.Create();
  CVSocketMan::GetInstance();
}

CVHttpClient::~CVHttpClient() {
  // Every connection leaves the socket thread before any is deleted, so that
  // no event of one (a retry handing out blocks, say) meets a deleted other.
  CancelRequest();
  for (CVHttpSocket* s : m_sockets) s->Detach();
  for (CVHttpSocket* s : m_sockets) delete s;
  m_sockets.clear();
  {
    CVMutexLock guard(m_observerLock);
    m_observers.clear();
  }
  // Freed after the connections are gone, since their events write into this buffer.
  CVMem::Deallocate(m_pBody);
}

// Works once per client, because m_bInit is set before the connections are made. If 1 of 4
// connections fails to initialise, the answer is 0, yet the other 3 stay and requests can run on
// them.
int CVHttpClient::Init(int count, int blockSize) {
  if (m_bInit || count < 1 || blockSize < 1) return 0;
  m_bInit = 1;
  for (int i = 0; i < count; ++i) {
    auto* s = new CVHttpSocket();
    s->SetTimeOut(m_nTimeOut);
    s->SetCallback(&CVHttpClient::SocketProc, this);
    if (!s->Init()) {
      delete s;
      continue;
    }
    m_sockets.push_back(s);
  }
  m_nSocketCnt = static_cast<int>(m_sockets.size());
  // These arrays run parallel to m_sockets, by the same index. A start of -1 means the connection
  // holds no block.
  m_ownerStart.assign(m_sockets.size(), -1);
  m_ownerEnd.assign(m_sockets.size(), -1);
  m_ownerDone.assign(m_sockets.size(), 0);
  m_bParallel = count >= 2 ? 1 : 0;
  m_nBlockSize = blockSize;
  m_blocks.clear();
  if (m_nSocketCnt != count) {
    VErrorLog(CVString("Error: iSocketCnt != m_iSocketCnt"), kModule, __FILE__, __LINE__);
    return 0;
  }
  return 1;
}

int CVHttpClient::AttachHttpEventObserver(CVHttpEventObserver* observer) {
  if (!observer) return 0;
  CVMutexLock guard(m_observerLock);
  // A second entry for the same observer would give it each event twice.
  if (std::find(m_observers.begin(), m_observers.end(), observer) != m_observers.end()) return 0;
  m_observers.push_back(observer);
  return 1;
}

// Null detaches all observers. Report holds the same lock while it calls them, so a detach from
// another thread waits until the current event has been passed round.
int CVHttpClient::DetachHttpEventObserver(CVHttpEventObserver* observer) {
  CVMutexLock guard(m_observerLock);
  if (!observer) {
    m_observers.clear();
    return 1;
  }
  auto it = std::find(m_observers.begin(), m_observers.end(), observer);
  if (it == m_observers.end()) return 0;
  m_observers.erase(it);
  return 1;
}

void CVHttpClient::SetTimeOut(unsigned int ms) {
  m_nTimeOut = ms;
  for (CVHttpSocket* s : m_sockets) s->SetTimeOut(ms);
}

void CVHttpClient::SetMultiSocketDownload(int on, int blockSize) {
  // Takes effect with the next request: StartPending copies both values, and a running request
  // keeps its own.
  m_bParallel = on;
  m_nBlockSize = blockSize;
}

void CVHttpClient::SetMMProxyMode(int mode) {
  if (mode == 0) {
    m_nProxyMode = 0;
    return;
  }
  // Stays set when the mode goes back to 0, so the network override in RequestGet may still switch
  // the proxy mode on later.
  m_bProxyPermitted = 1;
  m_nProxyMode = mode;
}

void CVHttpClient::SetNetworkOverride(int on, int parallel, int gzip) {
  m_bOverrideOn = on;
  m_nOverrideParallel = parallel;
  m_nOverrideGzip = gzip;
}

// Headers stay for later requests too, since BuildRequest reads them without clearing;
// ClearHeaders removes them.
void CVHttpClient::AddHeader(const CVString& name, const CVString& value) {
  if (name.IsEmpty()) return;
  CVMutexLock guard(m_fieldsLock);
  m_headers.Set(name, value);
}

void CVHttpClient::ClearHeaders() {
  CVMutexLock guard(m_fieldsLock);
  m_headers.Clear();
}

int CVHttpClient::GetHeaderCount() {
  CVMutexLock guard(m_fieldsLock);
  return m_headers.GetCount();
}

void CVHttpClient::AddPostParam(const CVString& name, const CVString& value) {
  if (name.IsEmpty()) return;
  CVMutexLock guard(m_fieldsLock);
  m_fields.Set(name, value);
}

void CVHttpClient::ClearPostParams() {
  CVMutexLock guard(m_fieldsLock);
  m_fields.Clear();
}

int CVHttpClient::AddPostData(const CVString& name, const unsigned char* bytes, int length) {
  if (name.IsEmpty() || !bytes || length < 1) return 0;
  CVMutexLock guard(m_fieldsLock);
  tag_PostDataInfo part;
  part.name = name;
  part.length = length;
  // The bytes are copied, so the caller may release its buffer after the call.
  part.data.assign(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
  m_parts.push_back(std::move(part));
  return 1;
}

int CVHttpClient::AddPostFile(const CVString& name, const CVString& path, const CVString& contentType) {
  if (name.IsEmpty() || path.IsEmpty()) return 0;
  CVMutexLock guard(m_fieldsLock);
  tag_PostDataInfo part;
  part.name = name;
  // Just the path is kept here. It is handed to the POST when BuildRequest runs on the socket
  // thread, which is later than this call.
  part.path = path;
  part.contentType = contentType;
  part.isFile = true;
  m_parts.push_back(std::move(part));
  return 1;
}

void CVHttpClient::ClearPostData() {
  CVMutexLock guard(m_fieldsLock);
  m_parts.clear();
}

// ---- queuing ----

void CVHttpClient::BeginRecord(bool resetRetries) {
  CVMutexLock guard(m_statLock);
  if (resetRetries) m_nErrorRetries = 0;
  // Restarts the window in which OnFailure allows retries; without it a request begun after a long
  // idle time could give up on its first error.
  m_nLastProgress = VTime_GetTickCount();
  m_nRepeatCount = 0;
  m_requestRecord.Clear();
  m_timingRecord.Clear();
  m_requestRecord.SetBool(CVString("range"), m_bParallel != 0);
  m_requestRecord.SetInt(CVString("scnt"), m_nSocketCnt);
  m_requestRecord.SetBool(CVString("gzip"), m_bGzip != 0);
  m_requestRecord.SetDouble(CVString("socketreqtm"), VTime_GetTickCount());
}

// Replaces whatever waits in the slot. Clearing the retry mark matters: otherwise the new request
// would inherit a pause and could be dropped by RestartPending.
void CVHttpClient::QueueUrl(const CVString& url, int method, unsigned int callerId) {
  {
    CVMutexLock guard(m_pendingLock);
    m_strPendingUrl = url;
    m_nPendingId = callerId;
    m_nPendingMethod = method;
    m_bPendingRetry = 0;
    m_nRetryDue = 0;
  }
}

void CVHttpClient::PostStart(int method, const CVString& url) {
  // A POST runs on the first connection alone, while a GET wakes all of them. At least one
  // connection must exist, which the request methods check beforehand.
  if (method == 1) {
    m_sockets[0]->PostRequest(url);
    return;
  }
  for (CVHttpSocket* s : m_sockets) s->PostRequest(url);
}

void CVHttpClient::Requeue(unsigned int pause) {
  CVString url;
  int method = m_nMethod;
  {
    CVMutexLock guard(m_pendingLock);
    // A newer waiting request wins over the retry, and with no current URL there is nothing to
    // repeat.
    if (!m_strPendingUrl.IsEmpty() || m_strCurrentUrl.IsEmpty()) return;
    url = m_strPendingUrl = m_strCurrentUrl;
    m_nPendingId = m_nCurrentId;
    m_nPendingMethod = method;
    m_bPendingRetry = 1;
    // A pause of 500 at tick 10000 makes the retry due at 10500; StartPending leaves it in the
    // slot until then.
    m_nRetryDue = VTime_GetTickCount() + pause;
  }
  PostStart(method, url);
}

// Ends the running request without losing a newer one. All connections are marked stopped before
// the first cancel is posted.
void CVHttpClient::EndRunning() {
  for (CVHttpSocket* s : m_sockets) s->SetStopped(1);
  // The cancels replace the queued actions, a newer request's start among
  // them: it is queued again after them.
  for (CVHttpSocket* s : m_sockets) s->PostCancel(kCancelKey);
  RestartPending();
}

void CVHttpClient::RestartPending() {
  CVString url;
  int method;
  {
    CVMutexLock guard(m_pendingLock);
    // A waiting retry belongs to the request that has just ended, so it is dropped; a request from
    // a caller stays in the slot and is started again.
    if (m_bPendingRetry) m_strPendingUrl.Empty();
    m_bPendingRetry = 0;
    url = m_strPendingUrl;
    method = m_nPendingMethod;
  }
  if (!url.IsEmpty()) PostStart(method, url);
}

// Answers 1 once the request is queued; how it went is told to the observers. With newRecord 0 the
// statistics and the count of receive errors carry on from the request before.
int CVHttpClient::RequestGet(const CVString& url, unsigned int callerId, int flag, int newRecord) {
  m_nRedirectHops = 0;
  if (newRecord)
    for (CVHttpSocket* s : m_sockets) s->ClearBytesReceived();
  if (url.IsEmpty() || !g_bInitialised || m_sockets.empty()) return 0;
  if (m_bOverrideOn) {
    // An override of 1 turns parallel download on, -1 leaves the settings alone, and another value
    // turns off both parallel download and the proxy mode.
    int p = m_nOverrideParallel;
    if (p == 1) {
      m_bParallel = 1;
      m_nBlockSize = 204800;
      if (m_bProxyPermitted) m_nProxyMode = 1;
    } else if (p != -1) {
      m_bParallel = 0;
      m_nBlockSize = 204800;
      m_nProxyMode = 0;
    }
    if (m_nOverrideGzip != -1) m_bGzip = m_nOverrideGzip.load() ? 1 : 0;
  }
  {
    CVMutexLock guard(m_pendingLock);
    m_strPendingUrl = url;
    m_nPendingId = callerId;
    m_nPendingMethod = 0;
    // With this mark cleared, StartPending ignores an old m_nRetryDue.
    m_bPendingRetry = 0;
    m_nFlag = flag;
  }
  EmptyIdleBody();
  if (newRecord) BeginRecord(true);
  PostStart(0, url);
  return 1;
}

int CVHttpClient::RequestPost(const CVString& url, unsigned int callerId, int newRecord) {
  m_nRedirectHops = 0;
  int queued = SubmitPost(url, callerId, newRecord);
  if (queued) EmptyIdleBody();
  return queued;
}

// A request that runs keeps its bytes, blocks and check code until the new
// one is taken up; otherwise the old answer's are dropped now.
void CVHttpClient::EmptyIdleBody() {
  CVMutexLock guard(m_bufferLock);
  if (!m_bInFlight) ResetBody();
}

// Kept apart from RequestPost so that RepeatRequest can send a POST again without resetting the
// redirect count.
int CVHttpClient::SubmitPost(const CVString& url, unsigned int callerId, int newRecord) {
  if (url.IsEmpty() || !g_bInitialised || m_sockets.empty()) return 0;
  QueueUrl(url, 1, callerId);
  if (newRecord) BeginRecord(true);
  PostStart(1, url);
  return 1;
}

// Asks the current URL, or the stored redirect target, again under the same caller id and method,
// so a redirected POST is sent as a POST. With no URL to repeat it does nothing and still answers
// 1.
int CVHttpClient::RepeatRequest(int useRedirect, int keepRecord) {
  CVString url;
  unsigned int id;
  {
    CVMutexLock guard(m_pendingLock);
    url = useRedirect ? m_strRedirectUrl : m_strCurrentUrl;
    id = m_nCurrentId;
  }
  if (url.IsEmpty()) return 1;
  if (useRedirect) ++m_nRedirectHops;
  int method = m_nMethod;
  if (method == 1) return SubmitPost(url, id, keepRecord ? 0 : 1);
  if (!g_bInitialised || m_sockets.empty()) return 0;
  QueueUrl(url, 0, id);
  // Passing false keeps the count of receive errors, so repeating a request does not renew its
  // retry allowance.
  if (!keepRecord) BeginRecord(false);
  PostStart(0, url);
  return 1;
}

// Drops the waiting request as well as the running one. Nothing is reported to the observers from
// here.
int CVHttpClient::CancelRequest() {
  for (CVHttpSocket* s : m_sockets) s->SetStopped(1);
  {
    CVMutexLock guard(m_pendingLock);
    m_strPendingUrl.Empty();
    m_bPendingRetry = 0;
    // StartPending compares this count before and after sending, to tell a cancel meant for its
    // request from one left over by an older request.
    ++m_nCancels;
  }
  for (CVHttpSocket* s : m_sockets) s->PostCancel(kCancelKey);
  return 1;
}

int CVHttpClient::IsBusy() {
  {
    CVMutexLock guard(m_pendingLock);
    if (!m_strPendingUrl.IsEmpty()) return 1;
  }
  // StartPending sets this mark under the same lock in which it empties the slot, so a request on
  // its way to a connection never looks idle.
  if (m_bStarting) return 1;
  for (CVHttpSocket* s : m_sockets)
    if (s->IsBusy()) return 1;
  return 0;
}

int CVHttpClient::GetCheckCode(CVString& out) {
  CVMutexLock guard(m_bufferLock);
  out = m_strCheckCode;
  return 1;
}

int CVHttpClient::GetStatusCode() {
  // In a parallel run the connections have separate answers, so the stored first status is
  // preferred; 0 means there is none yet.
  if (m_bRunParallel && m_nFirstStatus != 0) return m_nFirstStatus;
  return m_nStatusCode;
}

int CVHttpClient::GetContentLength() {
  if (m_bRunParallel) return m_nTotalSize;
  return m_nContentLength;
}

// Takes up to n ready bytes from the front and moves the rest down. With 1000 bytes used, 600
// available and n = 400, 400 are copied, 600 move to the front, and 200 remain available.
int CVHttpClient::ReadData(void* buf, int n) {
  if (!buf || n < 1) return 0;
  CVMutexLock guard(m_bufferLock);
  int take = std::min(n, m_nAvailable);
  if (take <= 0) return 0;
  std::memcpy(buf, m_pBody, static_cast<size_t>(take));
  std::memmove(m_pBody, m_pBody + take, static_cast<size_t>(m_nUsed - take));
  m_nAvailable -= take;
  m_nUsed -= take;
  // Complete subtracts this count when it works out how much of a parallel answer is still to be
  // handed out.
  m_nConsumed += take;
  return take;
}

CVBundle CVHttpClient::GetStatistics() {
  int status = GetStatusCode();
  int size = GetContentLength();
  CVMutexLock guard(m_statLock);
  m_requestRecord.SetInt(CVString("ver"), 1);
  m_requestRecord.SetInt(CVString("repeatcnt"), m_nRepeatCount);
  m_requestRecord.SetInt(CVString("httpcode"), status);
  m_requestRecord.SetInt(CVString("dosize"), size);
  // This is the last event code of any kind, so it can also be a progress code and not an error.
  m_requestRecord.SetInt(CVString("neterrorcode"), m_nLastEvent);
  m_requestRecord.SetBundle(CVString("progress"), m_timingRecord);
  return m_requestRecord;
}

CVString CVHttpClient::BuildMMProxyUrl(const CVString& url) {
  std::string host = platform::foundation::Settings::stringForKey("MAP_CLIENT_HOST");
  CVString out(host.c_str());
  out += "/?qt=rg&mmproxyver=1&url=";
  // The whole URL is encoded so that its own question mark and ampersands do not become parameters
  // of the proxy's query.
  out += CVCMMap::UrlEncode(url);
  out += "&rc=0";
  return out;
}

// ---- socket thread ----

int CVHttpClient::SocketProc(void* context, CVHttpSocket* connection, int flag) {
  return static_cast<CVHttpClient*>(context)->OnSocketEvent(connection, flag);
}

int CVHttpClient::ConnectionIndex(CVHttpSocket* connection) const {
  for (size_t i = 0; i < m_sockets.size(); ++i)
    if (m_sockets[i] == connection) return static_cast<int>(i);
  // An unknown connection gives -1, and OnConnectionEvent ignores its event.
  return -1;
}

bool CVHttpClient::ParallelApplies() const { return m_bRunParallel != 0; }

// The flag is cleared before the observers are called: one that queues a new request from Update
// then has the old body dropped at once by EmptyIdleBody.
void CVHttpClient::ReportEnd(int event) {
  {
    CVMutexLock guard(m_bufferLock);
    m_bInFlight = 0;
  }
  Report(event, nullptr, 0);
}

void CVHttpClient::Report(int event, void* data, unsigned int length) {
  // Event 1100 belongs to no request, so its id is 0.
  tagHttpRequestInfo info{m_nMethod, m_nRequestType, event == 1100 ? 0u : m_nCurrentId};
  CVMutexLock guard(m_observerLock);
  // The loop runs over a copy because an observer may attach or detach others during Update. The
  // check below skips those that have left since the copy was made.
  std::vector<CVHttpEventObserver*> list = m_observers;
  for (CVHttpEventObserver* o : list) {
    if (std::find(m_observers.begin(), m_observers.end(), o) == m_observers.end()) continue;
    // An observer that answers 1 ends the round, and those after it do not see the event.
    if (o->Update(this, event, data, length, &info) == 1) break;
  }
}

int CVHttpClient::OnSocketEvent(CVHttpSocket* connection, int flag) {
  if (flag == 0) {
    // The exchange lets a single client in the process report 1100, even if several get here
    // together; the plain read before it spares later polls the exchange.
    if (!g_bReported1100 && m_nSocketCnt > 0 && g_bReported1100.exchange(1) == 0) Report(1100, nullptr, 0);
    StartPending();
    return 0;
  }
  int code = connection->GetEventCode();
  OnConnectionEvent(connection, code);
  return 0;
}

void CVHttpClient::StartPending() {
  unsigned int cancels;
  {
    // Taken as a whole: a request queued from now on waits for the next poll.
    CVMutexLock guard(m_pendingLock);
    cancels = m_nCancels;
    if (m_strPendingUrl.IsEmpty()) return;
    // The signed difference still works when the tick counter wraps: with now at 0xFFFFFFFE and
    // due at 5 it is -7, so the retry is not yet due.
    if (m_bPendingRetry && static_cast<int32_t>(VTime_GetTickCount() - m_nRetryDue) < 0) {
      // A retry not yet due: the socket thread keeps passing (rather than
      // waiting for a wake-up) until a while after it is.
      CVThreadControlMan::GetInstance()->Resume(201, m_nRetryDue + 1000);
      return;
    }
    m_bStarting = 1;  // busy until a connection holds the request
    m_strCurrentUrl = m_strPendingUrl;
    m_strPendingUrl.Empty();
    m_nCurrentId = m_nPendingId;
    m_nMethod = m_nPendingMethod;
  }
  // The settings are copied for the length of the run, so a setter called meanwhile cannot change
  // a request halfway. A POST never runs in parallel.
  m_bRunParallel = m_nSocketCnt >= 2 && m_bParallel && m_nMethod == 0 ? 1 : 0;
  m_nRunBlockSize = m_nBlockSize;
  m_nRunProxyMode = m_nProxyMode;
  m_bRunGzip = m_bGzip;
  m_bRunRangeInQuery = m_bRangeInQuery;
  std::fill(m_ownerStart.begin(), m_ownerStart.end(), -1);
  std::fill(m_ownerDone.begin(), m_ownerDone.end(), 0);
  {
    CVMutexLock guard(m_bufferLock);
    // ResetBody takes m_bufferLock again while it is held here, so the lock has to be one that a
    // thread may enter twice. Holding it across both steps keeps EmptyIdleBody from seeing a
    // half-made change.
    ResetBody();
    m_bInFlight = 1;
  }
  m_nStatusCode = 0;
  m_nContentLength = 0;
  m_bRangeFailure = 0;
  m_bWholeInFirst = 0;
  if (m_nMethod == 0)
    SendGet();
  else
    SendPost();
  {
    // Cancels queued on the first connection before the URL was taken are
    // meant for older requests: left there, one would drop this request when
    // another connection's pass hands it over. A cancel since then stays.
    CVMutexLock guard(m_pendingLock);
    if (cancels == m_nCancels) m_sockets[0]->DropQueuedCancels();
  }
  // Cleared only after the request was handed over, so that IsBusy has no gap between the slot and
  // the connections.
  m_bStarting = 0;
  CVMutexLock guard(m_statLock);
  // Stamped again with the actual start; BeginRecord had put in the time of queuing.
  m_requestRecord.SetDouble(CVString("socketreqtm"), VTime_GetTickCount());
}

// The pending URL stays: a request queued meanwhile is newer than the one
// being started or delivered.
void CVHttpClient::StopSockets() {
  for (CVHttpSocket* s : m_sockets) s->SetStopped(1);
}

// Besides the bytes this drops the block list, the sizes and status of a parallel run, and the
// check code, so nothing of an earlier answer reaches the next one.
void CVHttpClient::ResetBody() {
  CVMutexLock guard(m_bufferLock);
  CVMem::Deallocate(m_pBody);
  m_pBody = nullptr;
  m_nAvailable = m_nUsed = m_nCapacity = m_nConsumed = 0;
  m_blocks.clear();
  m_nFirstStatus = 0;
  m_nTotalSize = 0;
  m_strCheckCode.Empty();
}

// The caller owns the returned request and deletes it. A negative first or last asks for the whole
// resource, without a Range header.
CVHttpRequestBase* CVHttpClient::BuildRequest(int method, int first, int last) {
  CVHttpRequestBase* request = method == 0 ? static_cast<CVHttpRequestBase*>(new CVHttpGet())
                                           : static_cast<CVHttpRequestBase*>(new CVHttpPost());
  CVString url = m_strCurrentUrl;
  // The proxy address is used for parallel GETs only; switching parallel download off is therefore
  // enough to ask the plain URL.
  if (method == 0 && ParallelApplies() && m_nRunProxyMode) url = BuildMMProxyUrl(m_strCurrentUrl);
  request->SetUrl(url);
  request->m_bRangeInQuery = m_bRunRangeInQuery;
  if (m_bRunGzip) request->SetHeader(CVString("Accept-Encoding"), CVString("gzip"));
  {
    // This lock is released before m_fieldsLock is taken, so the two are not held together here.
    CVMutexLock buffer(m_bufferLock);
    if (!m_strCheckCode.IsEmpty()) request->SetHeader(CVString("CheckCode"), m_strCheckCode);
  }
  CVMutexLock guard(m_fieldsLock);
  for (auto& h : m_headers.Items()) request->SetHeader(h.first, h.second);
  if (first >= 0 && last >= 0) {
    CVString range;
    // Both ends are inclusive: 0 and 204799 ask for 204800 bytes.
    range.Format("bytes=%d-%d", first, last);
    request->SetHeader(CVString("Range"), range);
  }
  if (method == 1) {
    auto* post = static_cast<CVHttpPost*>(request);
    for (auto& f : m_fields.Items()) post->AddField(f.first, f.second);
    for (auto& p : m_parts) {
      if (!p.isFile)
        post->AddData(p.name, reinterpret_cast<const unsigned char*>(p.data.data()), static_cast<int>(p.data.size()));
      else
        post->AddFile(p.name, p.path, p.contentType);
    }
  }
  return request;
}

void CVHttpClient::SendGet() {
  StopSockets();
  if (!ParallelApplies()) {
    CVHttpRequestBase* request = BuildRequest(0, -1, -1);
    int ok = m_sockets[0]->SetRequest(request);
    delete request;
    // No connection event will follow a request that was not accepted, so its end is reported
    // here.
    if (!ok) ReportEnd(1004);
    return;
  }
  SendFirstBlock();
}

void CVHttpClient::SendPost() {
  StopSockets();
  CVHttpRequestBase* request = BuildRequest(1, -1, -1);
  int ok = m_sockets[0]->SetRequest(request);
  delete request;
  if (!ok) ReportEnd(1004);
}

void CVHttpClient::RecordTiming(int code) {
  m_nLastEvent = code;
  const char* key = TimingKey(code);
  if (!key) return;
  CVMutexLock guard(m_statLock);
  m_timingRecord.SetDouble(CVString(key), VTime_GetTickCount());
  // Codes from 100 up are failures; this count becomes repeatcnt in the statistics.
  if (code >= 100) ++m_nRepeatCount;
}

// Turns a connection's event into the client's next step. Codes not listed are recorded by
// RecordTiming and otherwise ignored.
void CVHttpClient::OnConnectionEvent(CVHttpSocket* connection, int code) {
  int index = ConnectionIndex(connection);
  if (index < 0) return;
  RecordTiming(code);
  switch (code) {
    case VHTTP_CONNECTED:
      // Reported with the running request's id: a newer request still
      // waiting has not started, and this connection does not carry it.
      Report(1000, nullptr, 0);
      break;
    case VHTTP_STATUS:
      m_nLastProgress = VTime_GetTickCount();
      // With several connections at work only the first one sets this status, so that the others
      // do not overwrite it.
      if (index == 0 || !ParallelApplies()) m_nStatusCode = connection->Answer().GetStatus();
      Report(1001, nullptr, 0);
      m_bWholeBody = connection->Answer().IsGzip();
      if (ParallelApplies()) OnParallelStatus(connection);
      break;
    case VHTTP_HEADERS: {
      m_nLastProgress = VTime_GetTickCount();
      CVHttpResponse& a = connection->Answer();
      // For a partial answer the total of the range is the real size: 100 bytes out of 5000 count
      // as 5000.
      if (index == 0) m_nContentLength = a.GetRangeTotal() >= 0 ? a.GetRangeTotal() : a.GetContentLength();
      if (ParallelApplies()) OnParallelHeaders(connection, index);
      break;
    }
    case VHTTP_DATA:
      m_nLastProgress = VTime_GetTickCount();
      if (AppendData(connection) < 0) {
        // The connections are stopped before the observers hear of the end, so a request queued by
        // one of them in Update is not hit by these cancels.
        EndRunning();
        ReportEnd(1006);
      }
      break;
    case VHTTP_COMPLETE:
      // Both failure counters restart after a finished answer, as they are meant to count failures
      // in a row.
      m_nRetryCounter = 0;
      m_nErrorRetries = 0;
      m_nLastProgress = VTime_GetTickCount();
      Complete(connection, index);
      break;
    case VHTTP_CONNECT_ERROR:
    case VHTTP_CONNECT_TIMEOUT:
    case VHTTP_SEND_ERROR:
    case VHTTP_SEND_TIMEOUT:
    case VHTTP_RECV_ERROR:
    case VHTTP_RECV_TIMEOUT:
    case VHTTP_DNS_ERROR:
    case VHTTP_DNS_TIMEOUT:
    case VHTTP_TLS_REFUSED:
      OnFailure(connection, index, code);
      break;
    case VHTTP_DATA_ERROR:
      EndRunning();
      ReportEnd(1006);
      break;
    case VHTTP_NO_MEMORY:
      EndRunning();
      ReportEnd(1007);
      break;
    case VHTTP_NO_RANGES:
      if (ParallelApplies() && m_nRunProxyMode) {
        // The proxy's page: the running request is asked again plainly,
        // in place of anything queued meanwhile.
        CancelRequest();
        // The cancel above has emptied the slot, which Requeue needs, and with parallel download
        // off the repeat goes over one connection without the proxy. The setting stays off for
        // later requests until it is set again.
        m_bParallel = 0;
        Requeue();
      } else {
        EndRunning();
        // Makes AppendData and Complete ignore what still arrives for this request; StartPending
        // clears it.
        m_bRangeFailure = 1;
        ReportEnd(1008);
      }
      break;
    default:
      break;
  }
}

void CVHttpClient::OnFailure(CVHttpSocket* connection, int index, int code) {
  bool timeout = code == VHTTP_CONNECT_TIMEOUT || code == VHTTP_SEND_TIMEOUT || code == VHTTP_RECV_TIMEOUT ||
                 code == VHTTP_DNS_TIMEOUT;
  bool retry;
  if (code == VHTTP_TLS_REFUSED) {
    // A certificate that was not accepted is not accepted the next time.
    retry = false;
  } else if (timeout) {
    ++m_nRetryCounter;
    // With a limit of 3, the first two timeouts are retried and the third ends the request.
    retry = m_nRetryCounter < m_nRetryLimit;
  } else {
    // A peer that fails every attempt after some progress would be retried
    // forever: at most kMaxErrorRetries receive errors in a row.
    if (code == VHTTP_RECV_ERROR) ++m_nErrorRetries;
    // Other errors are judged by time: a retry is allowed while the last progress lies within
    // kRetryWindow. The unsigned subtraction stays right when the tick counter wraps.
    retry = VTime_GetTickCount() - m_nLastProgress < static_cast<unsigned int>(kRetryWindow) &&
            m_nErrorRetries <= kMaxErrorRetries;
  }
  if (retry) {
    // A refused connection fails at once: tries are spaced, not repeated
    // as fast as the socket thread turns.
    Retry(connection, index, code == VHTTP_CONNECT_ERROR ? kRefusedPause : 0);
    return;
  }
  EndRunning();
  m_nRetryCounter = 0;
  m_nErrorRetries = 0;
  int event = 1004;
  // Without detailed errors the events collapse to two, 1011 for timeouts and 1004 for the rest. A
  // DNS timeout is 1016 with details and 1011 without.
  bool detailed = m_bDetailedError != 0;
  switch (code) {
    case VHTTP_CONNECT_ERROR:
    case VHTTP_TLS_REFUSED: event = 1004; break;
    case VHTTP_CONNECT_TIMEOUT: event = detailed ? 1012 : 1011; break;
    case VHTTP_SEND_ERROR: event = detailed ? 1005 : 1004; break;
    case VHTTP_SEND_TIMEOUT: event = detailed ? 1013 : 1011; break;
    case VHTTP_RECV_ERROR: event = detailed ? 1006 : 1004; break;
    case VHTTP_RECV_TIMEOUT: event = detailed ? 1014 : 1011; break;
    case VHTTP_DNS_ERROR: event = detailed ? 1015 : 1004; break;
    case VHTTP_DNS_TIMEOUT: event = detailed ? 1016 : 1011; break;
    default: break;
  }
  ReportEnd(event);
}

void CVHttpClient::Retry(CVHttpSocket* connection, int index, unsigned int pause) {
  // Only the failed block is asked again when the total size is known and this connection holds a
  // block. Otherwise the whole request is repeated.
  bool blockMode = ParallelApplies() && m_nTotalSize > 0 && !m_bWholeInFirst && index >= 0 &&
                   m_ownerStart[static_cast<size_t>(index)] >= 0;
  if (!blockMode) {
    connection->SetStopped(1);
    Requeue(pause);
    return;
  }
  RequeueBlock(connection, index);
}

// Makes room for need bytes in total, not need more bytes. Answers 0 above the answer limit or
// when memory is short, and the stored capacity then stays as it was.
int CVHttpClient::Reserve(int64_t need) {
  if (need <= m_nCapacity) return 1;
  if (need > VHttpMaxAnswerBytes()) return 0;
  // Doubling keeps the number of reallocations low. A first need of 60000 exceeds the initial
  // 51200 and gets exactly 60000; the next growth goes to at least 120000, below the int limit.
  int64_t cap = m_nCapacity ? m_nCapacity * 2LL : 51200;
  if (cap < need) cap = need;
  if (cap > 0x7FFFFFFF) cap = 0x7FFFFFFF;
  // One byte more than the capacity is allocated. The sum is made in 64 bits, so it still fits an
  // unsigned int at the largest capacity.
  auto* grown = static_cast<unsigned char*>(m_pBody ? CVMem::Reallocate(m_pBody, static_cast<unsigned>(cap + 1))
                                                    : CVMem::Allocate(static_cast<unsigned>(cap + 1), __FILE__, __LINE__));
  if (!grown) return 0;
  m_pBody = grown;
  m_nCapacity = static_cast<int>(cap);
  return 1;
}

// Moves the body bytes a connection has ready into m_pBody. Answers -1 when they cannot be held,
// which ends the request with 1006.
int CVHttpClient::AppendData(CVHttpSocket* connection) {
  if (m_bRangeFailure) return 0;
  CVHttpResponse& a = connection->Answer();
  m_bWholeBody = a.IsGzip();
  int index = ConnectionIndex(connection);
  if (ParallelApplies() && !(m_bWholeInFirst && index == 0)) return AppendParallel(connection, index);
  const unsigned char* p = nullptr;
  int n;
  int appendedAt;
  {
    CVMutexLock guard(m_bufferLock);
    // The bytes are only looked at first; they are taken from the answer further down, once they
    // have been stored.
    n = a.PeekBody(&p);
    if (n <= 0) return 0;
    if (!Reserve(static_cast<int64_t>(m_nUsed) + n)) return -1;
    std::memcpy(m_pBody + m_nUsed, p, static_cast<size_t>(n));
    appendedAt = m_nUsed;
    m_nUsed += n;
    m_nAvailable = m_nUsed;
  }
  std::vector<unsigned char> drop(static_cast<size_t>(n));
  // Consumes the same n bytes that were copied above; the buffer is thrown away.
  a.ReadBody(drop.data(), n);
  // A 404 body is never handed out: observers see an empty answer.
  if (!kProgressive || a.GetStatus() == 404) return 0;
  if (m_bWholeBody) {
    // Compressed bytes are reported as they came but also kept, because FinishBody needs the
    // complete stream.
    Report(1002, m_pBody + appendedAt, static_cast<unsigned int>(n));
    return 0;
  }
  // A plain GET on a client with several connections is not handed out piece by piece; its bytes
  // wait for DeliverBody.
  if (m_nSocketCnt == 1 || m_nMethod == 1) ReportAvailable();
  return 0;
}

void CVHttpClient::ReportAvailable() {
  std::vector<unsigned char> portion(kPortion);
  for (;;) {
    // Each portion is copied out under the buffer lock and reported after ReadData has released
    // it, so observers are not called with that lock held.
    int got = ReadData(portion.data(), kPortion);
    if (got <= 0) break;
    Report(1002, portion.data(), static_cast<unsigned int>(got));
  }
}

// Handles the end of one connection's answer. In a parallel run it returns early until the last
// block is in, and the connection that finishes last completes the request for all.
void CVHttpClient::Complete(CVHttpSocket* connection, int index) {
  if (AppendData(connection) < 0) {
    EndRunning();
    ReportEnd(1006);
    return;
  }
  if (m_bRangeFailure) return;
  if (ParallelApplies() && !(m_bWholeInFirst && index == 0)) {
    if (index >= 0) {
      m_ownerStart[static_cast<size_t>(index)] = -1;
      m_ownerDone[static_cast<size_t>(index)] = 0;
    }
    connection->SetStopped(1);
    // The block was given up just above, so this connection can take part in the next
    // distribution.
    DispatchBlocks();
    bool pending;
    {
      CVMutexLock guard(m_bufferLock);
      pending = !m_blocks.empty();
    }
    if (pending) return;
    for (CVHttpSocket* s : m_sockets)
      if (s->IsBusy()) return;
    CVMutexLock guard(m_bufferLock);
    // For a range of 0 to 999 with 200 bytes already read, 800 remain. The result is then held
    // between 0 and the bytes present.
    int64_t len = static_cast<int64_t>(m_nRangeEnd) + 1 - m_nRangeStart - m_nConsumed;
    if (len < 0) len = 0;
    if (len > m_nUsed) len = m_nUsed;
    m_nAvailable = static_cast<int>(len);
    connection->PostCancel(kCancelKey);
    // A cancel replaces queued actions, so a newer request's start has to be posted again after
    // it.
    RestartPending();
  } else {
    connection->PostCancel(kCancelKey);
    RestartPending();
    // Once the answer is complete, the bytes received give the length even if the headers named
    // none.
    if (!ParallelApplies()) m_nContentLength = connection->Answer().GetRangeTotal() >= 0
                                                  ? connection->Answer().GetRangeTotal()
                                                  : connection->Answer().GetReceived();
  }
  if (!FinishBody()) {
    EndRunning();
    ReportEnd(1006);
    return;
  }
  int status = GetStatusCode();
  if (status == 404) {
    CVMutexLock guard(m_bufferLock);
    // The body of a 404 is discarded, yet the request still ends with 1003; observers can tell by
    // the status code.
    m_nAvailable = m_nUsed = 0;
    if (ParallelApplies()) {
      // The status stays readable through the first connection's answer.
      m_nFirstStatus = 0;
      m_nTotalSize = 0;
      m_strCheckCode.Empty();
    }
  }
  // Only 302 is treated as a redirect. Without a usable Location header the answer is delivered
  // like any other.
  if (status == 302) {
    CVString name("Location"), location;
    if (connection->Answer().GetHeader(name, location)) {
      if (location.Find("error.") >= 0) {
        ReportEnd(1006);
        return;
      }
      if (!location.IsEmpty()) {
        CVString target;
        if (!RedirectAllowed(location, target)) {
          ReportEnd(1006);
          return;
        }
        {
          CVMutexLock guard(m_pendingLock);
          m_strRedirectUrl = target;
        }
        // The target is not followed here: event 1120 tells the observers, and RepeatRequest with
        // useRedirect asks for the stored URL.
        ReportEnd(1120);
        return;
      }
    }
  }
  StopSockets();
  DeliverBody();
}

// The absolute http(s) URL a Location names, within the hop limit and
// never from https down to http.
int CVHttpClient::RedirectAllowed(const CVString& location, CVString& target) {
  // Counts the redirects followed since the last RequestGet or RequestPost, which set the counter
  // to 0.
  if (m_nRedirectHops >= kMaxRedirects) {
    platform::foundation::Console::logf("Engine HTTP: redirect not followed: %d redirects in a row", kMaxRedirects);
    return 0;
  }
  std::string resolved;
  if (!VHttpResolveRedirect(VHttpBytes(m_strCurrentUrl), VHttpBytes(location), &resolved)) {
    platform::foundation::Console::log("Engine HTTP: redirect not followed: not an http(s) URL, or https to http");
    return 0;
  }
  target = VHttpString(resolved);
  return 1;
}

// Replaces a gzip body by its unpacked form. Plain or empty bodies pass unchanged with 1, and 0
// means that unpacking failed.
int CVHttpClient::FinishBody() {
  CVMutexLock guard(m_bufferLock);
  if (!m_bWholeBody || m_nAvailable <= 0) return 1;
  unsigned char* out = nullptr;
  unsigned int outLength = 0;
  if (!GZipDecompress(m_pBody, static_cast<unsigned>(m_nAvailable), &out, &outLength)) return 0;
  CVMem::Deallocate(m_pBody);
  m_pBody = out;
  // The new buffer holds exactly the unpacked bytes, so the capacity must follow it or Reserve
  // would trust the old size.
  m_nCapacity = static_cast<int>(outLength);
  m_nAvailable = m_nUsed = static_cast<int>(outLength);
  return 1;
}

void CVHttpClient::DeliverBody() {
  if (m_bWholeBody) {
    int n;
    unsigned char* body;
    {
      CVMutexLock guard(m_bufferLock);
      n = m_nAvailable;
      body = m_pBody;
    }
    // An unpacked body is passed whole with the final event. The pointer is the client's own
    // buffer, freed below, so an observer has to copy what it wants to keep.
    Report(1003, n > 0 ? body : nullptr, n > 0 ? static_cast<unsigned int>(n) : 0);
  } else {
    std::vector<unsigned char> rest;
    {
      CVMutexLock guard(m_bufferLock);
      if (m_nAvailable > 0) rest.assign(m_pBody, m_pBody + m_nAvailable);
      // Set to zero before the report, so that a ReadData call made during Update does not return
      // the same bytes again.
      m_nAvailable = m_nUsed = 0;
    }
    if (!rest.empty()) Report(1002, rest.data(), static_cast<unsigned int>(rest.size()));
    Report(1003, nullptr, 0);
  }
  CVMutexLock guard(m_bufferLock);
  CVMem::Deallocate(m_pBody);
  m_pBody = nullptr;
  m_nAvailable = m_nUsed = m_nCapacity = 0;
  // Cleared last: while the observers run, a request they queue leaves this body alone, and it is
  // released here instead.
  m_bInFlight = 0;
}

}  // namespace _kestu_vi
