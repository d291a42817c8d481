/*
 * Turns HTTP client events into steps a data set can act on, and manages the pooled client behind
 * them. An event goes through VDReadAnswerEvent first; its result then feeds VDAppendAnswer for
 * bytes or VDRepeatOnce for a repeat. The answer buffer and the once flag belong to the caller,
 * one of each per request. A client from VDTakePooledClient must go back through
 * VDReturnPooledClient.
 */
#include "map/engine/dev/src/app/map/data/answer/VDAnswer.h"

#include "map/engine/dev/inc/vi/vos/VCom.h"
#include "map/engine/dev/src/vi/com/http/VHttpClientPool.h"
#include "map/engine/dev/src/vi/com/util/gzip/GZipHelper.h"

namespace _kestu_framework {

VDAnswerEvent VDReadAnswerEvent(_kestu_vi::CVHttpClient* client, int event, void* data, unsigned length) {
  VDAnswerEvent e;
  e.data = static_cast<const unsigned char*>(data);
  e.length = e.data ? length : 0;
  bool whole = client && client->IsWholeBodyMode();
  if ((event == 1002 || event == 1003) && client) {
    // An error page is no answer: its bytes are dropped and its end is the
    // one failure of the request.
    int status = client->GetStatusCode();
    // With status 404, a 1002 becomes 0 and yields kNone, while the 1003 becomes 1006 and yields
    // kFailure, so the caller sees the failure once. Without a client the status is not checked.
    if (status != 200 && status != 206) event = event == 1003 ? 1006 : 0;
  }
  switch (event) {
    case 1002:
      // In whole-body mode 1002 carries the coded bytes; 1003 brings the body.
      e.step = whole ? VDAnswerStep::kNone : VDAnswerStep::kData;
      break;
    case 1003:
      e.step = VDAnswerStep::kComplete;
      e.replace = whole;
      break;
    case 1004:
    case 1005:
    case 1006:
    case 1007:
    case 1011:
      e.step = VDAnswerStep::kFailure;
      break;
    case 1008:
      e.step = VDAnswerStep::kNoRanges;
      break;
    case 1120:
      e.step = VDAnswerStep::kRedirect;
      break;
    case 1009:
    case 1010:
      e.step = VDAnswerStep::kOther;
      break;
    default:
      break;
  }
  if (e.step != VDAnswerStep::kData && e.step != VDAnswerStep::kComplete) {
    e.data = nullptr;
    e.length = 0;
  }
  return e;
}

bool VDAppendAnswer(std::vector<unsigned char>& answer, const VDAnswerEvent& e) {
  // Clearing comes before the test for bytes, so a whole body of length zero leaves an empty
  // answer, not the earlier pieces.
  if (e.replace) answer.clear();
  if (!e.data || !e.length) return true;
  // An answer that exactly reaches the cap is kept. Beyond it everything goes, so no cut-off
  // answer is left to be parsed.
  if (answer.size() + e.length > VHttpMaxAnswerBytes()) {
    answer.clear();
    return false;
  }
  if (answer.capacity() < answer.size() + e.length) answer.reserve(answer.size() + e.length + 1024);
  answer.insert(answer.end(), e.data, e.data + e.length);
  return true;
}

bool VDRepeatOnce(_kestu_vi::CVHttpClient* client, const VDAnswerEvent& e, int& once) {
  if (once || !client) return false;
  // Set before the repeat is tried, so a refused repeat uses up the one chance too. The step is
  // not checked here; the caller must pass only kNoRanges or kRedirect.
  once = 1;
  if (e.step == VDAnswerStep::kNoRanges) client->SetMultiSocketDownload(0, client->GetBlockSize());
  return client->RepeatRequest(e.step == VDAnswerStep::kRedirect ? 1 : 0, 1) != 0;
}

VDPooledClient VDTakePooledClient() {
  VDPooledClient c;
  void* p = nullptr;
  if (_kestu_vi::CVComRegistry::CreateInstance(_kestu_vi::CVString("kestu_base_httpclientpool_0"),
                                               _kestu_vi::CVString("kestu_base_httpclientpool_control"), &p) == 0 &&
      p) {
    c.pool = static_cast<IVHttpClientPoolInterface*>(p);
    c.client = c.pool->GetClient();
  }
  return c;
}

void VDReturnPooledClient(VDPooledClient& c, _kestu_vi::CVHttpEventObserver* observer) {
  if (c.client) {
    // Detaching comes first so that the cancel cannot reach the observer, and the client goes back
    // while the pool reference is still held.
    c.client->DetachHttpEventObserver(observer);
    c.client->CancelRequest();
    if (c.pool) c.pool->ReleaseClient(c.client);
  }
  if (c.pool) c.pool->Release();
  c = VDPooledClient();
}

}  // namespace _kestu_framework
