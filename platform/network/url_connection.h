// URL connections: asynchronous loads with delegate events on the main run
// loop, completion-handler loads delivered on a queue, and synchronous loads.
// Loads the main thread starts for itself run on its run loop, every other
// load on the network thread (see network_engine.h).
//
// What callers get for each failure: a URLError (domain "NSURLErrorDomain",
// a code of url_request.h, a one-line description, the failing URL):
//   -1000 the text is not a URL        -1002 a scheme other than http/https
//   -1009 the device's network is none -1003 the host name does not resolve
//   -1004 nothing accepts the connection
//   -1001 timeoutInterval seconds pass without progress (connect included)
//   -1005 the server closes before the whole answer (or without any)
//   -1011 the answer is not HTTP/1.x   -1016 the body does not decode
//   -1007 more than 16 redirects       -1202 the certificate is not trusted
//   -1200 another TLS failure          -1 anything else
//   -1022 the transport policy refuses plain http: a redirect from https to
//         http, or http to a host other than loopback and FQ_CLEARTEXT_HOSTS
//         (refused before any connection, with a console line naming the host)
//   -1103 the answer, as sent or decoded, is over FQ_HTTP_MAX_ANSWER_BYTES
// HTTP error statuses (404, 500, ...) are answers, not errors. A cancelled
// load reports nothing: no -999 reaches a delegate or completion handler.
//
// Transport, for every load (bundle settings read when a load starts):
// - TLS 1.2 at least, the peer's certificate and name always verified against
//   the system's CAs plus those of FQ_HTTP_CA_FILE (a PEM file; empty: none).
// - Plain http only to loopback (127.0.0.0/8, ::1, localhost) and the hosts
//   of FQ_CLEARTEXT_HOSTS (comma-separated names).
// - A proxy only when FQ_HTTP_PROXY names one ("http://host:port"; loopback
//   goes direct); the environment's proxy variables are ignored.
// - Answers up to FQ_HTTP_MAX_ANSWER_BYTES (default 64 MiB), counted as sent
//   (Content-Length) and as decoded (gzip, deflate), redirect answers too.
// - Redirects: 303 turns every method but HEAD into GET, 301/302 turn POST
//   into GET, 307/308 keep method and body, but to another origin only over
//   https (else GET without body) and without any of the caller's header
//   fields (the Content-Type of a kept body stays). Another origin never gets
//   the caller's Authorization, Proxy-Authorization or Cookie fields.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/foundation/dispatch.h"
#include "platform/network/url.h"
#include "platform/network/url_request.h"

namespace platform::network {

class URLConnection;
namespace detail {
class NetworkEngine;
}

// Events of a connection, on the main run loop, in order: one response, data
// in pieces, then finished; or failed (after or instead of any of them).
// All operations are optional.
class URLConnectionDelegate {
 public:
  virtual ~URLConnectionDelegate() = default;
  virtual void connection_didReceiveResponse(URLConnection& connection,
                                             const URLResponse& response) {}
  virtual void connection_didReceiveData(URLConnection& connection, const Bytes& data) {}
  virtual void connectionDidFinishLoading(URLConnection& connection) {}
  virtual void connection_didFailWithError(URLConnection& connection, const URLError& error) {}
};

// Runs a task somewhere: the main run loop, a dispatch queue, a thread pool.
using Executor = std::function<void(std::function<void()>)>;
// Posts to the main run loop.
Executor mainQueue();
// Submits to a dispatch queue (async), or adds an operation to an operation
// queue (so that cancelling its unstarted operations drops the answers).
Executor executorFor(std::shared_ptr<foundation::DispatchQueue> queue);
Executor executorFor(std::shared_ptr<foundation::OperationQueue> queue);

// Completion of a load: on success the response and the body (present, maybe
// empty) and no error; on failure only the error.
using CompletionHandler = std::function<void(
    std::optional<URLResponse> response, std::optional<Bytes> data, std::optional<URLError> error)>;

// Handle of a completion-handler load. cancel(): the handler is not called
// afterwards (unless it is running at that moment on another thread).
class URLLoadHandle {
 public:
  virtual ~URLLoadHandle() = default;
  virtual void cancel() = 0;
};

// Thread-safe. A running connection keeps itself and its delegate alive
// until it has finished, failed or been cancelled; then it drops the
// delegate. A delegate that holds its connection forms a cycle that the end
// of the load breaks (a connection never started keeps it).
class URLConnection : public std::enable_shared_from_this<URLConnection> {
 public:
  // A connection started at once.
  static std::shared_ptr<URLConnection> connectionWithRequest_delegate(
      const URLRequest& request, std::shared_ptr<URLConnectionDelegate> delegate);
  static std::shared_ptr<URLConnection> create(const URLRequest& request,
                                               std::shared_ptr<URLConnectionDelegate> delegate,
                                               bool startImmediately = true);

  // Starts the load; any thread. A second start does nothing.
  void start();
  // Stops the load; any thread. No delegate event runs after cancel returns
  // (called on the main thread; from another thread, an event already
  // running on main completes). The delegate gets no failure for it.
  void cancel();

  const URLRequest& originalRequest() const { return request_; }
  // The delegate while the connection lives; empty after it has ended.
  std::shared_ptr<URLConnectionDelegate> delegate() const;
  bool isStarted() const;
  // True once finished, failed or cancelled.
  bool isEnded() const;

  // Loads on the network thread and waits, without needing the run loop, so
  // it works from workers and from the main thread alike (main blocks for the
  // length of the load). Answers the body, or nothing with *error set. Bounded
  // by the request's timeoutInterval of inactivity. Must not be called from a
  // completion handler running on the network thread (fails with -1).
  static std::optional<Bytes> sendSynchronousRequest_returningResponse_error(
      const URLRequest& request, URLResponse* response, URLError* error);

  // Loads asynchronously and calls handler through `queue` (the main run
  // loop when empty) once.
  static std::shared_ptr<URLLoadHandle> sendAsynchronousRequest_queue_completionHandler(
      const URLRequest& request, Executor queue, CompletionHandler handler);
  static std::shared_ptr<URLLoadHandle> sendAsynchronousRequest_queue_completionHandler(
      const URLRequest& request, std::nullptr_t mainRunLoop, CompletionHandler handler) {
    return sendAsynchronousRequest_queue_completionHandler(request, Executor(), std::move(handler));
  }
  // The handler as one operation of `queue` (the main run loop when empty).
  static std::shared_ptr<URLLoadHandle> sendAsynchronousRequest_queue_completionHandler(
      const URLRequest& request, std::shared_ptr<foundation::OperationQueue> queue,
      CompletionHandler handler);

  URLConnection(const URLConnection&) = delete;
  URLConnection& operator=(const URLConnection&) = delete;
  ~URLConnection();

 private:
  URLConnection(const URLRequest& request, std::shared_ptr<URLConnectionDelegate> delegate);
  friend class ConnectionSink;
  // Main thread: the delegate if events may still be delivered.
  std::shared_ptr<URLConnectionDelegate> liveDelegate() const;
  // Main thread: ends the connection; answers the delegate to tell.
  std::shared_ptr<URLConnectionDelegate> end();

  URLRequest request_;
  mutable std::mutex mu_;
  std::shared_ptr<URLConnectionDelegate> delegate_;
  bool started_ = false;
  bool ended_ = false;
  uint64_t transferId_ = 0;
  detail::NetworkEngine* engine_ = nullptr;  // the engine of the transfer
};

// The transport rule for plain http, for loads outside the URL loading
// system (the web engine's): true for https, loopback and the hosts of
// FQ_CLEARTEXT_HOSTS (read now).
bool transportAllowsURL(const URL& url);

}  // namespace platform::network
