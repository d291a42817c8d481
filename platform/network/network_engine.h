// The one network thread of the process: every transfer of the URL loading
// system runs on it, on libcurl's multi interface. Internal to
// platform/network; callers use URLConnection.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/foundation/thread_check.h"
#include "platform/network/url_request.h"

namespace platform::network::detail {

// Receives the events of one transfer on the network thread, in order:
// onResponse once, onData zero or more times, then onFinish; or onFail at
// any point (then nothing else). Implementations must not block.
class TransferSink {
 public:
  virtual ~TransferSink() = default;
  virtual void onResponse(const URLResponse& response) = 0;
  virtual void onData(Bytes&& chunk) = 0;
  virtual void onFinish() = 0;
  virtual void onFail(const URLError& error) = 0;
};

class NetworkEngine {
 public:
  // Started on first use; stopped at process exit (transfers still running
  // then are dropped without events).
  static NetworkEngine& shared();

  // Queues the transfer; any thread. Every check (URL, offline) happens on
  // the network thread, so even a bad request reports through the sink.
  uint64_t start(URLRequest request, std::shared_ptr<TransferSink> sink);
  // Stops the transfer soon; any thread. Its sink may still see events that
  // were under way; it gets no onFail for the cancel.
  void cancel(uint64_t id);
  // Network thread: queues a task for the main run loop. The tasks queued
  // during one turn of the network thread reach the main run loop together,
  // in order, when the turn ends: one wake-up of the main thread for all the
  // events a turn produced.
  void postToMain(std::function<void()> task);
  // True on the network thread.
  bool isNetworkThread() const;
  // Bound to the network thread: FQ_DCHECK_ON_THREAD(engine.networkThread())
  // at the entry of code that only the network thread may run (sinks).
  const foundation::ThreadChecker& networkThread() const;
  // Transfers queued or running (tests).
  size_t activeCount() const;

  NetworkEngine(const NetworkEngine&) = delete;
  NetworkEngine& operator=(const NetworkEngine&) = delete;
  ~NetworkEngine();

 private:
  NetworkEngine();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform::network::detail
