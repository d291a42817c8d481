// Engine messages: posted from any thread, delivered on the main thread to
// the observers registered for their id. And the network-state observers.
#pragma once

#include "map/engine/dev/inc/vi/vos/VMutex.h"
#include "map/engine/dev/inc/vi/vos/VTempl.h"

class EnvPostMsg;

namespace _kestu_vi {

// Receiver of engine messages. Update runs on the main thread; a non-zero
// answer stops the delivery to later observers.
class CVMsgObserver {
 public:
  virtual ~CVMsgObserver() = default;
  virtual int Update(void* data, unsigned int msgId, unsigned int wParam, unsigned int lParam) = 0;
};

// The block that travels with a posted message (an engine array of one).
struct tagVMsgParam {
  void* pData;
  unsigned int wParam;
};

// Message ids 0 to 16 are reserved; a registration for 16 means every id.
class CVMsg {
 public:
  enum { kAllMessages = 16 };

  // Creates the message state (relay and "VMsgMutex") once; 1.
  static int InitMsg();
  // Hands the message to the main thread; 1 when handed over, 0 before
  // InitMsg or for an id of 16 or less (both reported to VErrorLog). Any thread.
  static int PostMessage(unsigned int msgId, unsigned int wParam, unsigned int lParam, void* data);
  // 1 when registered; 0 for an id below 17, a null observer, before
  // InitMsg, or when the observer already has that id or every id.
  static int AttachMsgObserver(unsigned int msgId, CVMsgObserver* observer);
  // Replaces every registration of the observer by one for every id; 1.
  static int AttachMsgObserverAll(CVMsgObserver* observer);
  // 1 when at least one registration was removed (all of them are).
  static int DetachMsgObserver(CVMsgObserver* observer);
  // 1 when that registration existed and was removed.
  static int DetachMsgObserverId(unsigned int msgId, CVMsgObserver* observer);
  // Main thread: delivers a message in registration order and releases the
  // parameter block; 1 when an observer was called. Observers attached
  // during a delivery are not called by it; detached ones are not called
  // after their removal.
  static int DispatchMessage(unsigned int msgId, tagVMsgParam* param, unsigned int lParam);

  // The relay, null before InitMsg.
  static EnvPostMsg* GetRelay();
  // Number of registrations (tests).
  static int GetRegistrationCount();
};

// Observer of the network-state list.
class CVObserver {
 public:
  virtual ~CVObserver() = default;
  virtual void Update() = 0;
};

class CVObservable {
 public:
  virtual ~CVObservable() = default;
  virtual void AddObserver(CVObserver* observer) = 0;
  virtual void RemoveObserver(CVObserver* observer) = 0;
  virtual void RemoveAll() = 0;
  virtual void Notify() = 0;
};

// Observers of network-state changes, newest first. Main thread only.
class CVNetStateObservable : public CVObservable {
 public:
  static CVNetStateObservable* GetInstance();
  void AddObserver(CVObserver* observer) override;
  void RemoveObserver(CVObserver* observer) override;
  void RemoveAll() override;
  // Calls Update of every listed observer, the most recently added first.
  void Notify() override;

 private:
  CVNetStateObservable() = default;
  ~CVNetStateObservable() override;
  struct Node {
    CVObserver* observer;
    Node* next;
  };
  Node* m_pHead = nullptr;
};

}  // namespace _kestu_vi
