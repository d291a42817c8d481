// One request to the push channel's REST API: posts a form body to
// <host>/rest/2.0/channel/<channel id or "channel"> and hands the raw answer
// (code 0), or a failure (-1 the connection failed, -2 none could be made),
// to its response delegate on the main run loop. The host is "KPUSH_HOST"
// of the configuration when not empty, else KPUSH_DEFAULT_HOST; the
// platform's certificate checks apply.
#pragma once

#include <memory>
#include <string>

#include "platform/network/url_connection.h"

class MethodConnector;

class MethodConnectorDelegate {
 public:
  virtual ~MethodConnectorDelegate() = default;
  virtual void onResponse_data_errorCode(MethodConnector& connector, const platform::network::Bytes& data,
                                         int errorCode) = 0;
};

class MethodConnector : public platform::network::URLConnectionDelegate,
                        public std::enable_shared_from_this<MethodConnector> {
 public:
  static std::shared_ptr<MethodConnector> request_body_delegate(const std::string& method, const std::string& body,
                                                                std::shared_ptr<MethodConnectorDelegate> delegate);
  // The endpoint for the stored channel id (encoded as one path segment).
  static std::string endpointURL();
  void startTask();

  const std::string& requestMethod() const { return requestMethod_; }
  const std::string& postBody() const { return postBody_; }
  const platform::network::Bytes& receivedData() const { return receivedData_; }

  void connection_didReceiveResponse(platform::network::URLConnection&,
                                     const platform::network::URLResponse&) override;
  void connection_didReceiveData(platform::network::URLConnection&, const platform::network::Bytes& data) override;
  void connectionDidFinishLoading(platform::network::URLConnection&) override;
  void connection_didFailWithError(platform::network::URLConnection&,
                                   const platform::network::URLError& error) override;

 private:
  void report(int code);

  std::shared_ptr<MethodConnectorDelegate> responseDelegate_;
  std::string requestMethod_;
  std::string postBody_;
  platform::network::Bytes receivedData_;
};
