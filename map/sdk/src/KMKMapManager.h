// The map kit's manager: the application makes one at launch and starts the
// kit with the kit's key. Main thread.
//
// The engine's start behind the manager is a seat that the kit core fills;
// until it does, a start with a key succeeds without starting an engine.
#pragma once

#include <functional>
#include <memory>
#include <string>

// The kit's general delegate (every operation optional).
class KMKGeneralDelegate {
 public:
  virtual ~KMKGeneralDelegate() = default;
  // After the kit's network check, 0 meaning success.
  virtual void onGetNetworkState(int errorCode) {}
};

class KMKMapManager {
 public:
  KMKMapManager();
  // Starts the kit and keeps the delegate (not owned); NO, starting nothing,
  // for an empty key.
  bool start_generalDelegate(const std::string& key, std::weak_ptr<KMKGeneralDelegate> delegate);
  void stop();
  bool isStarted() const { return started_; }
  std::weak_ptr<KMKGeneralDelegate> generalDelegate() const { return delegate_; }

  // The engine's start and stop (the kit core's seat); answers whether it started.
  static void setEngineStarter(std::function<bool(const std::string& key)> start, std::function<void()> stop);

 private:
  bool started_ = false;
  std::weak_ptr<KMKGeneralDelegate> delegate_;
};
