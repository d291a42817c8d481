/*
 * Runs loads on a NetworkEngine and carries their results to the caller in three ways. A delegate
 * connection gives its engine a ConnectionSink, which posts events to the main run loop. The other
 * two share CollectingSink, which gathers the response and body and reports once: the synchronous
 * call waits on a condition variable for it, the asynchronous one passes it to an Executor.
 * Cancelling relies on state tested at delivery, ended_ for a connection and cancelled for a
 * handle, so results already posted are dropped too.
 */
#include "platform/network/url_connection.h"

#include <condition_variable>

#include "platform/foundation/run_loop.h"
#include "platform/network/network_engine.h"

namespace platform::network {

using foundation::RunLoop;
using detail::NetworkEngine;

Executor mainQueue() {
  return [](std::function<void()> task) { RunLoop::main().post(std::move(task)); };
}

Executor executorFor(std::shared_ptr<foundation::DispatchQueue> queue) {
  if (!queue) return mainQueue();
  return [queue](std::function<void()> task) { queue->async(std::move(task)); };
}

Executor executorFor(std::shared_ptr<foundation::OperationQueue> queue) {
  if (!queue) return mainQueue();
  return [queue](std::function<void()> task) { queue->addOperationWithBlock(std::move(task)); };
}

// Hands an engine's events to the main run loop (one post for all the
// events of a turn of the engine).
class ConnectionSink : public detail::TransferSink {
 public:
  ConnectionSink(NetworkEngine& engine, std::shared_ptr<URLConnection> c)
      : engine_(engine), connection_(std::move(c)) {}
  void onResponse(URLResponse response) override {
    FQ_DCHECK_ON_THREAD(engine_.networkThread());
    auto c = connection_;
    engine_.postToMain([c, response = std::move(response)] {
      // The delegate is looked up when the task runs, not when it is posted, so a cancel on the
      // main thread in between silences it. The local d keeps the delegate alive through the call
      // even if the callback cancels the connection, which drops its own reference.
      if (auto d = c->liveDelegate()) d->connection_didReceiveResponse(*c, response);
    });
  }
  void onData(Bytes&& chunk) override {
    FQ_DCHECK_ON_THREAD(engine_.networkThread());
    auto c = connection_;
    engine_.postToMain([c, data = std::move(chunk)] {
      if (auto d = c->liveDelegate()) d->connection_didReceiveData(*c, data);
    });
  }
  void onFinish() override {
    FQ_DCHECK_ON_THREAD(engine_.networkThread());
    // Moving the reference out leaves it with the posted task, so the sink no longer keeps the
    // connection alive, however long the engine holds the sink.
    auto c = std::move(connection_);
    engine_.postToMain([c] {
      if (auto d = c->end()) d->connectionDidFinishLoading(*c);
    });
  }
  void onFail(const URLError& error) override {
    FQ_DCHECK_ON_THREAD(engine_.networkThread());
    auto c = std::move(connection_);
    engine_.postToMain([c, error] {
      if (auto d = c->end()) d->connection_didFailWithError(*c, error);
    });
  }

 private:
  NetworkEngine& engine_;
  std::shared_ptr<URLConnection> connection_;
};

// A load started on the main thread for the main thread runs on the main
// run loop's engine; every other on the network thread.
NetworkEngine& engineForCaller() {
  return RunLoop::isMainThread() ? NetworkEngine::mainLoop() : NetworkEngine::shared();
}

URLConnection::URLConnection(const URLRequest& request,
                             std::shared_ptr<URLConnectionDelegate> delegate)
    : request_(request), delegate_(std::move(delegate)) {}

URLConnection::~URLConnection() = default;

std::shared_ptr<URLConnection> URLConnection::connectionWithRequest_delegate(
    const URLRequest& request, std::shared_ptr<URLConnectionDelegate> delegate) {
  return create(request, std::move(delegate), true);
}

std::shared_ptr<URLConnection> URLConnection::create(
    const URLRequest& request, std::shared_ptr<URLConnectionDelegate> delegate,
    bool startImmediately) {
  // Starting is a step after construction because start uses shared_from_this, which needs a
  // shared_ptr that already owns the object.
  std::shared_ptr<URLConnection> c(new URLConnection(request, std::move(delegate)));
  if (startImmediately) c->start();
  return c;
}

void URLConnection::start() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Claims the start under the lock, so of two racing callers one goes on; a connection
    // cancelled before its start never loads.
    if (started_ || ended_) return;
    started_ = true;
  }
  NetworkEngine& engine = engineForCaller();
  // mu_ is free during this call, so a callback into the connection from inside it would not
  // deadlock on the lock. The sink's reference keeps the connection alive while the load runs.
  uint64_t id = engine.start(request_, std::make_shared<ConnectionSink>(engine, shared_from_this()));
  std::lock_guard<std::mutex> lock(mu_);
  engine_ = &engine;
  transferId_ = id;
}

void URLConnection::cancel() {
  uint64_t id = 0;
  NetworkEngine* engine = nullptr;
  std::shared_ptr<URLConnectionDelegate> dropped;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (ended_) return;
    ended_ = true;
    dropped = std::move(delegate_);
    id = transferId_;
    engine = engine_;
  }
  if (id && engine) engine->cancel(id);
  // `dropped` goes here, outside the lock: its destructor may call back.
}

std::shared_ptr<URLConnectionDelegate> URLConnection::delegate() const {
  std::lock_guard<std::mutex> lock(mu_);
  return delegate_;
}

bool URLConnection::isStarted() const {
  std::lock_guard<std::mutex> lock(mu_);
  return started_;
}

bool URLConnection::isEnded() const {
  std::lock_guard<std::mutex> lock(mu_);
  return ended_;
}

std::shared_ptr<URLConnectionDelegate> URLConnection::liveDelegate() const {
  std::lock_guard<std::mutex> lock(mu_);
  if (ended_) return nullptr;
  return delegate_;
}

// Tests and sets ended_ in one locked step, so of a cancel and a completion just the first takes
// effect. Moving delegate_ out clears the member, which breaks a cycle between a delegate and its
// connection.
std::shared_ptr<URLConnectionDelegate> URLConnection::end() {
  std::lock_guard<std::mutex> lock(mu_);
  if (ended_) return nullptr;
  ended_ = true;
  return std::move(delegate_);
}

namespace {

// Collects a whole answer on the network thread and hands it on once.
class CollectingSink : public detail::TransferSink {
 public:
  using Done = std::function<void(std::optional<URLResponse>, std::optional<Bytes>,
                                  std::optional<URLError>)>;
  CollectingSink(NetworkEngine& engine, Done done) : engine_(engine), done_(std::move(done)) {}
  void onResponse(URLResponse response) override {
    FQ_DCHECK_ON_THREAD(engine_.networkThread());
    response_ = std::move(response);
  }
  void onData(Bytes&& chunk) override {
    FQ_DCHECK_ON_THREAD(engine_.networkThread());
    if (body_.empty()) body_ = std::move(chunk);  // most answers come in one piece
    else body_.insert(body_.end(), chunk.begin(), chunk.end());
  }
  void onFinish() override {
    FQ_DCHECK_ON_THREAD(engine_.networkThread());
    // The body goes out as a present optional even when no data came, so an empty answer differs
    // from a failure, where response and body are both absent and pieces already collected are not
    // passed on.
    done_(std::move(response_), std::move(body_), std::nullopt);
  }
  void onFail(const URLError& error) override {
    FQ_DCHECK_ON_THREAD(engine_.networkThread());
    done_(std::nullopt, std::nullopt, error);
  }

 private:
  NetworkEngine& engine_;
  Done done_;
  std::optional<URLResponse> response_;
  Bytes body_;
};

class LoadHandle : public URLLoadHandle {
 public:
  void cancel() override {
    // The flag is set before the engine is told: it is what keeps a finished load's answer,
    // already queued, from reaching the handler.
    cancelled.store(true);
    uint64_t id = transferId.load();
    if (id) engine->cancel(id);
  }
  explicit LoadHandle(NetworkEngine& e) : engine(&e) {}
  NetworkEngine* const engine;
  std::atomic<bool> cancelled{false};
  std::atomic<uint64_t> transferId{0};
};

}  // namespace

std::optional<Bytes> URLConnection::sendSynchronousRequest_returningResponse_error(
    const URLRequest& request, URLResponse* response, URLError* error) {
  // The shared engine serves this even on the main thread, whose own run loop cannot turn while it
  // waits below. On the network thread the wait would block the very thread that has to complete
  // the load, hence the early failure.
  auto& engine = NetworkEngine::shared();
  if (engine.isNetworkThread()) {
    if (error)
      *error = URLError::make(URLErrorUnknown, request.URLString(),
                              "synchronous load on the network thread");
    return std::nullopt;
  }
  struct State {
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
    std::optional<URLResponse> response;
    std::optional<Bytes> data;
    std::optional<URLError> error;
  };
  // Shared by waiter and callback: the waiter can return while the callback is still releasing the
  // mutex, so State must not live on this stack.
  auto state = std::make_shared<State>();
  engine.start(request, std::make_shared<CollectingSink>(
                            engine, [state](std::optional<URLResponse> r, std::optional<Bytes> d,
                                    std::optional<URLError> e) {
                              std::lock_guard<std::mutex> lock(state->mu);
                              state->response = std::move(r);
                              state->data = std::move(d);
                              state->error = std::move(e);
                              state->done = true;
                              state->cv.notify_all();
                            }));
  std::unique_lock<std::mutex> lock(state->mu);
  // The predicate covers a load that ended before the wait began, as well as spurious wake-ups.
  state->cv.wait(lock, [&] { return state->done; });
  // A failed load leaves *response as it was, and a successful one leaves *error.
  if (response && state->response) *response = *state->response;
  if (error && state->error) *error = *state->error;
  return std::move(state->data);
}

std::shared_ptr<URLLoadHandle> URLConnection::sendAsynchronousRequest_queue_completionHandler(
    const URLRequest& request, Executor queue, CompletionHandler handler) {
  // Delivered on the main run loop: the load runs there too when the main
  // thread starts it.
  NetworkEngine& engine = queue ? NetworkEngine::shared() : engineForCaller();
  // Filled in only after the engine is chosen, since that choice reads an empty queue as delivery
  // on the main run loop.
  if (!queue) queue = mainQueue();
  auto handle = std::make_shared<LoadHandle>(engine);
  auto deliver = [handle, queue, handler](std::optional<URLResponse> r, std::optional<Bytes> d,
                                          std::optional<URLError> e) mutable {
    // Tested twice: here, to queue nothing for a load already cancelled, and again when the task
    // runs, as a cancel may come while it waits in the queue.
    if (handle->cancelled.load()) return;
    queue([handle, handler, r = std::move(r), d = std::move(d), e = std::move(e)]() mutable {
      if (handle->cancelled.load()) return;
      if (handler) handler(std::move(r), std::move(d), std::move(e));
    });
  };
  handle->transferId.store(engine.start(request, std::make_shared<CollectingSink>(engine, std::move(deliver))));
  return handle;
}

std::shared_ptr<URLLoadHandle> URLConnection::sendAsynchronousRequest_queue_completionHandler(
    const URLRequest& request, std::shared_ptr<foundation::OperationQueue> queue,
    CompletionHandler handler) {
  return sendAsynchronousRequest_queue_completionHandler(request, executorFor(std::move(queue)),
                                                         std::move(handler));
}

}  // namespace platform::network
