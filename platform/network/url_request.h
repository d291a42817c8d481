// URL requests, responses and the URL-error codes of the URL loading system.
// Plain values: copy freely; not synchronised (one thread at a time).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::network {

using Bytes = std::vector<uint8_t>;

// HTTP header fields in the order first set. Names compare case-insensitively
// and keep the spelling they were first given.
class HTTPHeaders {
 public:
  // Replaces the field (every line of that name); an empty value removes it.
  void set(std::string_view name, std::string_view value);
  // Appends to the field: a present field becomes "old,value".
  void add(std::string_view name, std::string_view value);
  // Appends a separate line (received headers such as Set-Cookie).
  void append(std::string_view name, std::string_view value);
  void remove(std::string_view name);
  bool has(std::string_view name) const;
  // The value; lines of the same name are joined with ", ". Empty when absent.
  std::string get(std::string_view name) const;
  // Every line of that name, in order.
  std::vector<std::string> getAll(std::string_view name) const;
  const std::vector<std::pair<std::string, std::string>>& fields() const { return fields_; }
  bool empty() const { return fields_.empty(); }

 private:
  std::vector<std::pair<std::string, std::string>> fields_;
};

bool equalsIgnoringCase(std::string_view a, std::string_view b);

// The platform's cache policy values. No response cache is kept: every policy
// loads from the origin (what the policies 1 and 4 used by callers ask for).
enum class URLRequestCachePolicy {
  UseProtocolCachePolicy = 0,
  ReloadIgnoringLocalCacheData = 1,
  ReturnCacheDataElseLoad = 2,
  ReturnCacheDataDontLoad = 3,
  ReloadIgnoringLocalAndRemoteCacheData = 4,
  ReloadRevalidatingCacheData = 5,
};

class URLRequest {
 public:
  static constexpr double kDefaultTimeoutInterval = 60.0;

  URLRequest() = default;
  // Any text is accepted; one that is not a URL fails when sent (-1000).
  explicit URLRequest(std::string url, URLRequestCachePolicy policy =
                                           URLRequestCachePolicy::UseProtocolCachePolicy,
                      double timeoutInterval = kDefaultTimeoutInterval);

  const std::string& URLString() const { return url_; }
  void setURL(std::string url) { url_ = std::move(url); }
  // "GET" unless set.
  const std::string& HTTPMethod() const { return method_; }
  void setHTTPMethod(std::string method) { method_ = std::move(method); }
  const HTTPHeaders& allHTTPHeaderFields() const { return headers_; }
  std::string valueForHTTPHeaderField(std::string_view name) const { return headers_.get(name); }
  void setValue_forHTTPHeaderField(std::string_view value, std::string_view name) {
    headers_.set(name, value);
  }
  void addValue_forHTTPHeaderField(std::string_view value, std::string_view name) {
    headers_.add(name, value);
  }
  const Bytes& HTTPBody() const { return body_; }
  void setHTTPBody(Bytes body) { body_ = std::move(body); }
  void setHTTPBody(std::string_view body) { body_.assign(body.begin(), body.end()); }
  URLRequestCachePolicy cachePolicy() const { return cachePolicy_; }
  void setCachePolicy(URLRequestCachePolicy p) { cachePolicy_ = p; }
  // Seconds without progress after which the request fails with -1001.
  double timeoutInterval() const { return timeout_; }
  void setTimeoutInterval(double seconds) { timeout_ = seconds; }
  // Whether the shared cookie store supplies and receives cookies (default
  // yes). A "Cookie" header set on the request is sent instead of the store's.
  bool HTTPShouldHandleCookies() const { return handleCookies_; }
  void setHTTPShouldHandleCookies(bool on) { handleCookies_ = on; }

 private:
  std::string url_;
  std::string method_ = "GET";
  HTTPHeaders headers_;
  Bytes body_;
  URLRequestCachePolicy cachePolicy_ = URLRequestCachePolicy::UseProtocolCachePolicy;
  double timeout_ = kDefaultTimeoutInterval;
  bool handleCookies_ = true;
};

// The answer's head: status, headers (case-insensitive), final URL.
struct URLResponse {
  int statusCode = 0;
  // The URL that answered, after redirects.
  std::string URL;
  HTTPHeaders allHeaderFields;
  // Content-Length of the answer as sent, or -1 when not given.
  int64_t expectedContentLength = -1;
  // The media type of Content-Type without parameters ("text/html"), and the
  // charset parameter when present.
  std::string MIMEType() const;
  std::string textEncodingName() const;
};

// URL-error codes of the URL loading system.
enum URLErrorCode : int {
  URLErrorUnknown = -1,
  URLErrorCancelled = -999,
  URLErrorBadURL = -1000,
  URLErrorTimedOut = -1001,
  URLErrorUnsupportedURL = -1002,
  URLErrorCannotFindHost = -1003,
  URLErrorCannotConnectToHost = -1004,
  URLErrorNetworkConnectionLost = -1005,
  URLErrorDNSLookupFailed = -1006,
  URLErrorHTTPTooManyRedirects = -1007,
  URLErrorResourceUnavailable = -1008,
  URLErrorNotConnectedToInternet = -1009,
  // The transport policy requires https: plain http to a host that is not
  // loopback or a cleartext exception, or a redirect from https to http.
  URLErrorAppTransportSecurityRequiresSecureConnection = -1022,
  URLErrorBadServerResponse = -1011,
  URLErrorCannotDecodeContentData = -1016,
  // The answer (as sent, or decoded) is larger than FQ_HTTP_MAX_ANSWER_BYTES.
  URLErrorDataLengthExceedsMaximum = -1103,
  URLErrorSecureConnectionFailed = -1200,
  URLErrorServerCertificateUntrusted = -1202,
  URLErrorClientCertificateRejected = -1205,
  URLErrorCannotLoadFromNetwork = -2000,
};

struct URLError {
  static constexpr const char* kDomain = "NSURLErrorDomain";
  int code = URLErrorUnknown;
  std::string domain = kDomain;
  // One line for people (the error's localised description).
  std::string localizedDescription;
  std::string failingURL;
  // Transport detail for logs (libcurl's message); may be empty.
  std::string detail;

  static URLError make(int code, std::string failingURL, std::string detail = {});
  // The standard description of a code.
  static std::string descriptionForCode(int code);
};

}  // namespace platform::network
