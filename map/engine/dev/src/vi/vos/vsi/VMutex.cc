/*
 * Implements a mutex with a timed lock and an event that threads wait on until it is set, closed
 * or timed out. The event's state lives in a shared block: Set, Reset and Wait take their own
 * reference through Get and then work under the block's mutex, while Close detaches the block and
 * wakes its waiters, whose Wait then returns 0.
 */
#include "map/engine/dev/inc/vi/vos/VMutex.h"

#include <chrono>
#include <condition_variable>
#include <thread>

namespace _kestu_vi {

int CVMutex::Create(const unsigned short*) {
  m_created = true;
  return 0;
}

// Returns 1 with the lock held, 0 on time-out. The timed form polls every 10 ms: with 25, remain
// goes 15, 5, -5, so there are two sleeps and three tries in all. Below 10 only the first try is
// made.
int CVMutex::Lock(unsigned int timeoutMs) {
  if (m_mutex.try_lock()) return 1;
  if (timeoutMs == 0xFFFFFFFF) {
    m_mutex.lock();
    return 1;
  }
  int remain = static_cast<int>(timeoutMs);
  for (;;) {
    remain -= 10;
    if (remain < 0) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (m_mutex.try_lock()) return 1;
  }
}

int CVMutex::Unlock() {
  m_mutex.unlock();
  return 1;
}

// Shared by the event and its waiters: a waiter keeps the block alive, so a
// Close never destroys a mutex that another thread still holds.
struct CVEvent::Block {
  int signalled = 0;
  int autoReset = 0;
  bool closed = false;
  std::mutex mutex;
  std::condition_variable cond;
};

namespace {
// Guards the block pointer of every event against a Close on another thread.
std::mutex g_eventPointerLock;
}  // namespace

CVEvent::~CVEvent() { Close(); }

std::shared_ptr<CVEvent::Block> CVEvent::Get() const {
  std::lock_guard<std::mutex> guard(g_eventPointerLock);
  return m_pBlock;
}

bool CVEvent::IsCreated() const { return Get() != nullptr; }

int CVEvent::Create(int autoReset) {
  Close();
  auto block = std::make_shared<Block>();
  block->autoReset = autoReset;
  std::lock_guard<std::mutex> guard(g_eventPointerLock);
  m_pBlock = std::move(block);
  return 1;
}

int CVEvent::Set() {
  auto b = Get();
  if (!b) return 0;
  std::lock_guard<std::mutex> guard(b->mutex);
  b->signalled = 1;
  b->cond.notify_all();
  return 1;
}

int CVEvent::Reset() {
  auto b = Get();
  if (!b) return 0;
  std::lock_guard<std::mutex> guard(b->mutex);
  b->signalled = 0;
  b->cond.notify_all();
  return 1;
}

int CVEvent::Wait(unsigned int timeoutMs) {
  auto b = Get();
  if (!b) return 0;
  std::unique_lock<std::mutex> lock(b->mutex);
  auto ready = [&] { return b->signalled != 0 || b->closed; };
  if (timeoutMs == 0xFFFFFFFF) {
    b->cond.wait(lock, ready);
  } else if (!b->cond.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready)) {
    return 0;
  }
  if (b->closed) return 0;
  // Cleared under the block's mutex, so one Set lets a single waiter through although notify_all
  // wakes them all.
  if (b->autoReset) b->signalled = 0;
  return 1;
}

int CVEvent::Close() {
  std::shared_ptr<Block> b;
  {
    std::lock_guard<std::mutex> guard(g_eventPointerLock);
    b.swap(m_pBlock);
  }
  if (!b) return 0;
  std::lock_guard<std::mutex> guard(b->mutex);
  b->closed = true;
  b->cond.notify_all();
  return 1;
}

}  // namespace _kestu_vi
