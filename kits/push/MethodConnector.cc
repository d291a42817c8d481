#include "kits/push/MethodConnector.h"

#include "kits/push/KPushUtility.h"
#include "platform/foundation/settings.h"
#include "platform/foundation/text.h"
#include "platform/foundation/thread_check.h"

namespace pf = platform::foundation;
namespace net = platform::network;

std::shared_ptr<MethodConnector> MethodConnector::request_body_delegate(
    const std::string& method, const std::string& body, std::shared_ptr<MethodConnectorDelegate> delegate) {
  auto connector = std::make_shared<MethodConnector>();
  connector->requestMethod_ = method;
  connector->postBody_ = body;
  connector->responseDelegate_ = std::move(delegate);
  return connector;
}

std::string MethodConnector::endpointURL() {
  std::string host = KPushUtility::getBundlePlist_attribute("KPushConfig", "KPUSH_HOST").stringValue();
  if (host.empty()) host = pf::Settings::stringForKey("KPUSH_DEFAULT_HOST");
  const auto channel = KPushUtility::getPlist_attribute("settings", "channel_id");
  return host + "/rest/2.0/channel/" +
         (KPushUtility::isEmptyString(channel) ? std::string("channel") : pf::text::percentEncode(*channel, "-._~"));
}

void MethodConnector::startTask() {
  FQ_DCHECK_MAIN_THREAD();
  net::URLRequest request(endpointURL());
  request.setHTTPMethod("POST");
  request.setValue_forHTTPHeaderField("application/x-www-form-urlencoded", "content-type");
  request.setHTTPBody(std::string_view(postBody_));
  KPushUtility::debugLog("request url: " + request.URLString());
  // The connection keeps this connector alive until the request ends.
  if (!net::URLConnection::connectionWithRequest_delegate(request, shared_from_this())) {
    KPushUtility::debugLog("Create connection Fail");
    report(-2);
  }
}

void MethodConnector::connection_didReceiveResponse(net::URLConnection&, const net::URLResponse&) {
  receivedData_.clear();
}

void MethodConnector::connection_didReceiveData(net::URLConnection&, const net::Bytes& data) {
  receivedData_.insert(receivedData_.end(), data.begin(), data.end());
}

void MethodConnector::connectionDidFinishLoading(net::URLConnection&) { report(0); }

void MethodConnector::connection_didFailWithError(net::URLConnection&, const net::URLError& error) {
  KPushUtility::debugLog("Connection Failed: Error Domain=" + error.domain + " Code=" + std::to_string(error.code) +
                         " \"" + error.localizedDescription + "\"");
  report(-1);
}

void MethodConnector::report(int code) {
  auto delegate = std::move(responseDelegate_);
  if (delegate) delegate->onResponse_data_errorCode(*this, receivedData_, code);
}
