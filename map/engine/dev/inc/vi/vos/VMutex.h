// Recursive locks with a time-out, and events.
#pragma once

#include <memory>
#include <mutex>

#include "map/engine/dev/inc/vi/vos/VString.h"

namespace _kestu_vi {

// Recursive lock. Create it before use; the owning thread may lock it again
// and it is free after as many unlocks as locks. Thread-safe once created.
// Destroying it while any thread holds or waits for it is the caller's
// fault (as for every mutex).
class CVMutex {
 public:
  CVMutex() = default;
  virtual ~CVMutex() = default;
  CVMutex(const CVMutex&) = delete;
  CVMutex& operator=(const CVMutex&) = delete;

  // Makes the lock ready; the name is not used. 0 on success.
  int Create(const unsigned short* name = nullptr);
  int Create(const CVString& name) { return Create(name.GetBuffer()); }
  // 1 when locked, 0 on time-out. 0xFFFFFFFF waits without limit; other
  // values try every 10 ms, 1 + t/10 attempts over about t ms (t read as a
  // signed 32-bit value; below 10 one attempt).
  int Lock(unsigned int timeoutMs = 0xFFFFFFFF);
  // Releases one level; 1.
  int Unlock();
  int IsCreated() const { return m_created ? 1 : 0; }

 private:
  std::recursive_timed_mutex m_mutex;
  bool m_created = false;
};

// Takes a CVMutex for a scope (no time-out).
class CVMutexLock {
 public:
  explicit CVMutexLock(CVMutex& m) : m_m(m) { m_m.Lock(); }
  ~CVMutexLock() { m_m.Unlock(); }
  CVMutexLock(const CVMutexLock&) = delete;
  CVMutexLock& operator=(const CVMutexLock&) = delete;

 private:
  CVMutex& m_m;
};

// Manual- or auto-reset event. Set, Reset, Wait and Close may be called
// from any thread; Close wakes every waiter (their Wait answers 0) and the
// event's state lives until the last waiter has left.
class CVEvent {
 public:
  CVEvent() = default;
  virtual ~CVEvent();
  CVEvent(const CVEvent&) = delete;
  CVEvent& operator=(const CVEvent&) = delete;

  // Closes an existing event and makes a new one, not signalled. 1.
  int Create(int autoReset);
  int Set();
  int Reset();
  // 1 when signalled (clearing it for an auto-reset event); 0 on time-out,
  // when closed meanwhile, or without an event. 0xFFFFFFFF waits forever.
  int Wait(unsigned int timeoutMs = 0xFFFFFFFF);
  int Close();
  bool IsCreated() const;

  struct Block;

 private:
  std::shared_ptr<Block> Get() const;
  std::shared_ptr<Block> m_pBlock;
};

}  // namespace _kestu_vi
