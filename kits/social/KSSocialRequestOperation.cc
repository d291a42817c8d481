/*
 * Sends one HTTP request per operation and runs queued operations one at a time. An operation
 * turns its parameters into a query string, form body or multipart body, gathers the answer's
 * bytes, judges them and calls its block; then end() tells the queue, which lines up the next. A
 * cancelled operation drops its block uncalled. Operations and queues use shared_from_this, so
 * both must be owned by a shared_ptr.
 */
#include "kits/social/KSSocialRequestOperation.h"

#include <algorithm>

#include "platform/foundation/console.h"
#include "platform/foundation/json.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/text.h"

namespace net = platform::network;
namespace fnd = platform::foundation;
using fnd::Value;

namespace {
bool isFile(const KSSocialParam& v) { return !std::holds_alternative<std::string>(v); }

void append(KSBytes& out, std::string_view s) { out.insert(out.end(), s.begin(), s.end()); }
}  // namespace

std::shared_ptr<KSSocialRequestOperation>
KSSocialRequestOperation::createRequestWithPlatformType_url_httpMethod_params_result(
    const std::string& platform, const std::string& url, const std::string& method,
    std::optional<KSSocialParams> params, KSSocialResultBlock result) {
  return std::make_shared<KSSocialRequestOperation>(platform, url, method, std::move(params),
                                                    std::move(result));
}

KSSocialRequestOperation::KSSocialRequestOperation(std::string platform, std::string url,
                                                   std::string method,
                                                   std::optional<KSSocialParams> params,
                                                   KSSocialResultBlock result)
    : platform_(std::move(platform)), url_(std::move(url)), method_(std::move(method)),
      params_(std::move(params)), callback_(std::move(result)) {}

void KSSocialRequestOperation::start() {
  if (finished_ || executing_) return;
  executing_ = true;
  // Without parameters the URL is fetched as it stands, method_ is not applied, and
  // outcomeForAnswer later returns the raw bytes.
  net::URLRequest request = params_ ? getAlreadyRequestWithUrl_httpMethod_params(url_, method_, *params_)
                                    : net::URLRequest(url_);
  request.setValue_forHTTPHeaderField(kKSSocialUserAgent, "User-Agent");
  connection_ = net::URLConnection::connectionWithRequest_delegate(request, shared_from_this());
}

void KSSocialRequestOperation::cancel() {
  if (finished_) return;
  cancelled_ = true;
  if (connection_) connection_->cancel();
  callback_ = nullptr;
  end();
}

void KSSocialRequestOperation::end() {
  responseData_.clear();
  connection_.reset();
  executing_ = false;
  finished_ = true;
  // Comes last, since the handler may let go of this operation and line up the next; the flags
  // above are already settled when it runs.
  if (auto fn = std::move(onFinish_)) fn();
}

net::URLRequest KSSocialRequestOperation::getAlreadyRequestWithUrl_httpMethod_params(
    const std::string& url, const std::string& method, const KSSocialParams& params) {
  const auto policy = net::URLRequestCachePolicy::ReloadIgnoringLocalCacheData;
  // Only an exact "POST" puts parameters in the body; with other methods they go into the URL and
  // files are left out.
  net::URLRequest request(method == "POST" ? url : serializeURL_params_httpMethod(url, params, method),
                          policy, 120);
  if (method == "POST") {
    if (isKindOfUploadFile(params)) {
      request.setValue_forHTTPHeaderField(std::string("multipart/form-data; boundary=") + kKSSocialBoundary,
                                          "Content-Type");
      request.setHTTPBody(generateFilePostBody(params));
    } else {
      request.setHTTPBody(generateNoFilePostBody(params));
    }
  }
  request.setHTTPMethod(method);
  return request;
}

std::string KSSocialRequestOperation::serializeURL_params_httpMethod(const std::string& url,
                                                                     const KSSocialParams& params,
                                                                     const std::string& method) {
  // With k = "a b", "page" becomes "page?k=a%20b" and "page?x=1" becomes "page?x=1&k=a%20b". Keys
  // are written unencoded, so they must not need escaping.
  std::string joiner = url.find('?') != std::string::npos ? "&" : "?";
  std::string pairs;
  for (const auto& [key, value] : params.entries()) {
    if (isFile(value)) {
      if (method == "GET") fnd::Console::log("can not use GET to upload a file");
      continue;
    }
    if (!pairs.empty()) pairs += "&";
    pairs += key + "=" + fnd::text::percentEncode(std::get<std::string>(value), "-_.~");
  }
  return url + joiner + pairs;
}

bool KSSocialRequestOperation::isKindOfUploadFile(const KSSocialParams& params) {
  return std::any_of(params.entries().begin(), params.entries().end(),
                     [](const auto& e) { return isFile(e.second); });
}

KSBytes KSSocialRequestOperation::generateNoFilePostBody(const KSSocialParams& params) {
  std::string body;
  for (const auto& [key, value] : params.entries()) {
    if (isFile(value)) continue;
    if (!body.empty()) body += "&";
    body += key + "=" + KSSocialUtility::encodeString_urlEncode(std::get<std::string>(value));
  }
  return KSBytes(body.begin(), body.end());
}

// Each text part ends with a delimiter, so the first file follows directly and later files put one
// before themselves: text a with files f and g gives opening, a, delimiter, f, delimiter, g,
// closing. The layout counts on at least one file, which isKindOfUploadFile has established.
KSBytes KSSocialRequestOperation::generateFilePostBody(const KSSocialParams& params) {
  const std::string boundary = kKSSocialBoundary;
  // The leading line break belongs to the delimiter, not to the data of the part before it.
  const std::string delimiter = "\r\n--" + boundary + "\r\n";
  KSBytes body;
  append(body, "--" + boundary + "\r\n");
  for (const auto& [key, value] : params.entries()) {
    if (isFile(value)) continue;
    append(body, "Content-Disposition: form-data; name=\"" + key + "\"\r\n\r\n");
    append(body, std::get<std::string>(value));
    append(body, delimiter);
  }
  bool first = true;
  for (const auto& [key, value] : params.entries()) {
    if (!isFile(value)) continue;
    if (!first) append(body, delimiter);
    first = false;
    KSBytes bytes;
    if (auto* image = std::get_if<platform::ui::ImagePtr>(&value)) {
      // A null image still gets its part, with no bytes in it.
      if (*image) bytes = (*image)->pngData();
      append(body, "Content-Disposition: form-data; name=\"" + key + "\";filename=\"file.png\"\r\n");
      append(body, "Content-Type: image/png\r\nContent-Transfer-Encoding: binary\r\n\r\n");
    } else {
      bytes = std::get<KSBytes>(value);
      append(body, "Content-Disposition: form-data; name=\"" + key + "\";filename=\"file\"\r\n");
      append(body, "Content-Type: content/unknown\r\nContent-Transfer-Encoding: binary\r\n\r\n");
    }
    body.insert(body.end(), bytes.begin(), bytes.end());
  }
  append(body, "\r\n--" + boundary + "--");
  return body;
}

// Judges the body alone, not the HTTP status. With parameters, even an empty set, the answer must
// be a JSON array or dictionary: a bare 5 parses but fails with 3840. A dictionary holding
// "error_code" is a failure whatever its value, even 0; arrays are not searched for it.
KSSocialRequestOperation::Outcome KSSocialRequestOperation::outcomeForAnswer(const KSBytes& body,
                                                                             bool hasParams) {
  Outcome out;
  if (!hasParams) {
    out.result = Value(body);
    return out;
  }
  auto parsed = fnd::parseJson(body);
  if (!parsed.ok() || !(parsed.value.isArray() || parsed.value.isDictionary())) {
    out.code = KSSocialResultFailed;
    std::string why = parsed.ok() ? "the answer is not a JSON array or dictionary" : parsed.error;
    out.error = std::make_shared<KSError>("NSCocoaErrorDomain", 3840,
                                          Value::dict({{"NSDebugDescription", why}}),
                                          "The data couldn\u2019t be read because it isn\u2019t in the correct format.");
    return out;
  }
  if (parsed.value.isDictionary() && parsed.value.contains("error_code")) {
    out.code = KSSocialResultFailed;
    out.error = KSSocialError::errorWithResponseInfo(parsed.value);
    return out;
  }
  out.result = parsed.value;
  return out;
}

void KSSocialRequestOperation::connection_didReceiveResponse(net::URLConnection&,
                                                             const net::URLResponse&) {
  // A further response starts the body over, so bytes of an earlier one do not mix with it.
  responseData_.clear();
}

void KSSocialRequestOperation::connection_didReceiveData(net::URLConnection&, const KSBytes& data) {
  responseData_.insert(responseData_.end(), data.begin(), data.end());
}

void KSSocialRequestOperation::connectionDidFinishLoading(net::URLConnection&) {
  if (finished_) return;
  Outcome out = outcomeForAnswer(responseData_, params_.has_value());
  // Keeps the operation alive through end(), as the block may drop the last outside reference.
  auto self = shared_from_this();
  // The queue still counts this operation as running during the block, so an operation added from
  // there waits for end().
  if (auto cb = std::move(callback_)) cb(out.code, platform_, out.result, out.error);
  end();
}

void KSSocialRequestOperation::connection_didFailWithError(net::URLConnection&,
                                                           const net::URLError& e) {
  // A report that comes in after cancel() is ignored.
  if (finished_) return;
  auto self = shared_from_this();
  auto error = std::make_shared<KSError>(e.domain, e.code, Value::dict({{"NSErrorFailingURLStringKey", e.failingURL}}),
                                         e.localizedDescription);
  if (auto cb = std::move(callback_)) cb(KSSocialResultFailed, platform_, Value(), error);
  end();
}

std::shared_ptr<KSSocialRequestQueue> KSSocialRequestQueue::create() {
  return std::shared_ptr<KSSocialRequestQueue>(new KSSocialRequestQueue());
}

void KSSocialRequestQueue::addOperation(const std::shared_ptr<KSSocialRequestOperation>& op) {
  if (!op || op->isFinished()) return;
  // After the waiting ones of its priority and above.
  auto at = std::find_if(pending_.begin(), pending_.end(), [&](const auto& other) {
    // The strict < keeps equal priorities in order of arrival: 1 added to 2, 1, 0 lands between 1
    // and 0. The running operation is not displaced.
    return other->queuePriority() < op->queuePriority();
  });
  pending_.insert(at, op);
  schedule();
}

void KSSocialRequestQueue::schedule() {
  // The start is posted, not made at once, so operations added in the same turn are sorted by
  // priority before the first begins. scheduled_ allows one outstanding post.
  if (scheduled_ || running_ || pending_.empty()) return;
  scheduled_ = true;
  std::weak_ptr<KSSocialRequestQueue> weak = shared_from_this();
  fnd::RunLoop::main().post([weak] {
    if (auto self = weak.lock()) {
      self->scheduled_ = false;
      self->runNext();
    }
  });
}

void KSSocialRequestQueue::runNext() {
  // cancelAllOperations may have emptied the list since the post.
  if (running_ || pending_.empty()) return;
  running_ = pending_.front();
  pending_.pop_front();
  std::weak_ptr<KSSocialRequestQueue> weak = shared_from_this();
  auto op = running_;
  // Set before start(), so a finish during start() is not missed. The operation is captured as a
  // bare pointer, because owning itself through its handler would keep it alive; the pointer is
  // just compared, to ignore an operation that is no longer the running one.
  op->setFinishHandler([weak, raw = op.get()] {
    auto self = weak.lock();
    if (!self || self->running_.get() != raw) return;
    self->running_.reset();
    self->schedule();
  });
  op->start();
}

void KSSocialRequestQueue::cancelAllOperations() {
  // The list is emptied before the cancelling: stopping the running operation calls its finish
  // handler, whose schedule() must find nothing to start.
  auto waiting = std::move(pending_);
  pending_.clear();
  for (auto& op : waiting) op->cancel();
  // The copy keeps the operation alive while the handler resets running_.
  if (auto op = running_) op->cancel();
}
