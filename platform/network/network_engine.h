// The transfers of the URL loading system, on libcurl's multi interface:
// the network thread runs those of every thread, the main run loop's engine
// those the main thread starts for itself (sent and read on the main thread,
// as a source of its run loop, without a hand-over to another thread).
// Internal to platform/network; callers use URLConnection.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/foundation/thread_check.h"
#include "platform/network/url_request.h"

namespace platform::network::detail {

// Receives the events of one transfer on its engine's thread, in order:
// onResponse once, onData zero or more times, then onFinish; or onFail at
// any point (then nothing else). Implementations must not block.
class TransferSink {
 public:
  virtual ~TransferSink() = default;
  virtual void onResponse(URLResponse response) = 0;
  virtual void onData(Bytes&& chunk) = 0;
  virtual void onFinish() = 0;
  virtual void onFail(const URLError& error) = 0;
};

class NetworkEngine {
 public:
  // The network thread's engine. Started on first use; stopped at process
  // exit (transfers still running then are dropped without events).
  static NetworkEngine& shared();
  // The main run loop's engine: made on the main thread on first use. Its
  // loads move on while the main thread runs its run loop (a load started
  // on the main thread sends its request before start returns when the
  // connection is open); they stand still while the main thread is busy
  // otherwise.
  static NetworkEngine& mainLoop();

  // Queues the transfer; any thread (the main run loop's engine starts it on
  // the main thread). Every check (URL, offline) happens on the engine's
  // thread, so even a bad request reports through the sink.
  uint64_t start(URLRequest request, std::shared_ptr<TransferSink> sink);
  // Stops the transfer soon; any thread. Its sink may still see events that
  // were under way; it gets no onFail for the cancel.
  void cancel(uint64_t id);
  // Engine's thread (in a sink): queues a task for the main run loop. The
  // tasks queued during one turn of the engine reach the main run loop
  // together, in order, when the turn ends: one wake-up of the main thread
  // for all the events a turn produced.
  void postToMain(std::function<void()> task);
  // True on the engine's thread.
  bool isNetworkThread() const;
  // Bound to the engine's thread: FQ_DCHECK_ON_THREAD(engine.networkThread())
  // at the entry of code that only that thread may run (sinks).
  const foundation::ThreadChecker& networkThread() const;
  // Transfers queued or running (tests).
  size_t activeCount() const;

  NetworkEngine(const NetworkEngine&) = delete;
  NetworkEngine& operator=(const NetworkEngine&) = delete;
  ~NetworkEngine();

 private:
  explicit NetworkEngine(bool onMainLoop);
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform::network::detail
