/*
 * Runs procedures on detached threads and lets threads be paused and resumed at points they
 * choose. CVThread shares a block with its thread, which marks the end there so that Join can wait
 * for it. A CVThreadControl holds a state and an event: RequestPause only notes the wish, the
 * worker sleeps when it next calls CheckPoint, and Resume wakes it. CVThreadControlMan keeps eight
 * such controls and accepts either the id of one or the id of a group.
 */
#include "map/engine/dev/inc/vi/vos/VThread.h"

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "map/engine/dev/inc/vi/vos/VTime.h"

namespace _kestu_vi {

// Shared by the handle and the running thread; the thread keeps it alive
// until its procedure has returned.
struct CVThread::Block {
  pthread_t thread{};
  std::mutex mutex;
  std::condition_variable ended;
  bool finished = false;
};

namespace {

struct Start {
  std::shared_ptr<CVThread::Block> block;
  VThreadProc proc;
  void* arg;
};

// Marks the end also when the thread leaves through CVThread::ExitThread.
struct EndMark {
  std::shared_ptr<CVThread::Block> block;
  ~EndMark() {
    std::lock_guard<std::mutex> guard(block->mutex);
    block->finished = true;
    block->ended.notify_all();
  }
};

void* Trampoline(void* p) {
  Start* start = static_cast<Start*>(p);
  EndMark mark{start->block};
  VThreadProc proc = start->proc;
  void* arg = start->arg;
  // Copied and freed before the procedure runs, since ExitThread would never come back to free it.
  delete start;
  return proc(arg);
}

}  // namespace

CVThread::~CVThread() { Close(); }

int CVThread::CreateThread(VThreadProc proc, void* arg) {
  if (m_pBlock || !proc) return 0;
  auto block = std::make_shared<Block>();
  auto* start = new Start{block, proc, arg};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // Detached, so the system reclaims the thread by itself and Join waits on the finished flag, not
  // on pthread_join.
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  int rc = pthread_create(&block->thread, &attr, Trampoline, start);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    delete start;
    return 0;
  }
  m_pBlock = std::move(block);
  return 1;
}

// Lets go of the handle only; the thread runs on, and its own reference keeps the block alive.
int CVThread::Close() {
  if (!m_pBlock) return 0;
  m_pBlock.reset();
  return 1;
}

int CVThread::Join(unsigned int timeoutMs) {
  std::shared_ptr<Block> b = m_pBlock;
  if (!b) return 0;
  std::unique_lock<std::mutex> lock(b->mutex);
  if (timeoutMs == 0xFFFFFFFF) {
    b->ended.wait(lock, [&] { return b->finished; });
    return 1;
  }
  return b->ended.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return b->finished; }) ? 1 : 0;
}

bool CVThread::IsRunning() const {
  if (!m_pBlock) return false;
  std::lock_guard<std::mutex> guard(m_pBlock->mutex);
  return !m_pBlock->finished;
}

void CVThread::ExitThread() { pthread_exit(nullptr); }

int CVThread::SetThreadName(const unsigned short*) { return -1; }

// ---- Thread controls.

CVThreadControl::~CVThreadControl() = default;

int CVThreadControl::Init(int id) {
  m_lock.Create();
  CVMutexLock guard(m_lock);
  m_nId = id;
  // States: 1 runs, 2 sleeps in CheckPoint, 3 has a pause pending, 4 was resumed while not asleep,
  // 5 is closed.
  m_nState = 1;
  // Manual reset and set at once, so CheckPoint passes until a pause resets the event.
  int ok = CVEvent::Create(0);
  if (ok) CVEvent::Set();
  return ok;
}

void CVThreadControl::Close() {
  CVMutexLock guard(m_lock);
  if (m_nState != 5) {
    CVEvent::Close();
    m_nState = 5;
  }
}

int CVThreadControl::RequestPause() {
  CVMutexLock guard(m_lock);
  if (m_nState != 1) return 0;
  m_nState = 3;
  return 1;
}

// Returns 1 only if a sleeper was woken. From state 3 it cancels the pause before it took effect,
// and returns 0.
int CVThreadControl::Resume(unsigned int wakeTick) {
  CVMutexLock guard(m_lock);
  m_nWakeTick = wakeTick;
  if (m_nState == 1 || m_nState == 3) {
    m_nState = 4;
    return 0;
  }
  if (m_nState == 2) {
    CVEvent::Set();
    m_nState = 1;
    return 1;
  }
  return 0;
}

int CVThreadControl::SetRunning(unsigned int wakeTick) {
  CVMutexLock guard(m_lock);
  m_nWakeTick = wakeTick;
  m_nState = 1;
  return 1;
}

int CVThreadControl::CheckPoint() {
  int slept = 0;
  {
    CVMutexLock guard(m_lock);
    // Before the wake tick the worker passes, and a pending pause is dropped. The signed
    // difference survives the wrap of the counter: with wake tick 5 and now 0xFFFFFFFE it is -7,
    // still early.
    if (m_nWakeTick != 0 && static_cast<int32_t>(VTime_GetTickCount() - m_nWakeTick) <= 0) {
      if (m_nState != 5) m_nState = 1;
      return 0;
    }
    m_nWakeTick = 0;
    if (m_nState == 3) {
      CVEvent::Reset();
      m_nState = 2;
      slept = 1;
    }
  }
  // Waits without m_lock, which Resume and Close need in order to wake it.
  CVEvent::Wait(0xFFFFFFFF);
  CVMutexLock guard(m_lock);
  if (m_nState != 5) m_nState = 1;
  return slept;
}

int CVThreadControl::IsPaused() {
  CVMutexLock guard(m_lock);
  if (m_nWakeTick != 0 && static_cast<int32_t>(m_nWakeTick - VTime_GetTickCount()) > 0) return 0;
  m_nWakeTick = 0;
  // A pause that is only pending counts as paused, and so does a closed control.
  return (m_nState == 1 || m_nState == 4) ? 0 : 1;
}

int CVThreadControl::GetState() {
  CVMutexLock guard(m_lock);
  return m_nState;
}

// ---- The manager.

namespace {
// The position of an id here is the index of its control in m_controls.
const int kIds[8] = {200, 201, 202, 300, 301, 302, 100, 101};

// Members of a group id; false for an id that is no group.
bool GroupMembers(int id, const int** members, int* count) {
  // Groups 0 and 1 leave out 301 and 302, so only group 30 or their own ids reach them.
  static const int g0[] = {200, 201, 202, 300, 100, 101};
  static const int g1[] = {200, 201, 300, 100, 101};
  static const int g10[] = {100, 101};
  static const int g20[] = {200, 201, 202};
  static const int g30[] = {300, 301, 302};
  switch (id) {
    case 0: *members = g0; *count = 6; return true;
    case 1: *members = g1; *count = 5; return true;
    case 10: *members = g10; *count = 2; return true;
    case 20: *members = g20; *count = 3; return true;
    case 30: *members = g30; *count = 3; return true;
    default: return false;
  }
}
}  // namespace

CVThreadControlMan::CVThreadControlMan() {
  for (int i = 0; i < 8; ++i) m_controls[i].Init(kIds[i]);
  Control(301)->RequestPause();
  Control(302)->RequestPause();
}

CVThreadControlMan* CVThreadControlMan::GetInstance() {
  static CVThreadControlMan* instance = new CVThreadControlMan();  // lives for the process
  return instance;
}

CVThreadControl* CVThreadControlMan::Control(int id) {
  for (int i = 0; i < 8; ++i)
    if (kIds[i] == id) return &m_controls[i];
  return nullptr;
}

int CVThreadControlMan::Resume(int id, unsigned int wakeTick) {
  // Only 301 and 302 take a wake tick; the others, and every group call, get 0, which means none.
  if (CVThreadControl* c = Control(id)) return c->Resume(id == 301 || id == 302 ? wakeTick : 0);
  const int* members;
  int count;
  if (!GroupMembers(id, &members, &count)) return 0;
  int n = 0;
  for (int i = 0; i < count; ++i) n += Control(members[i])->Resume(0);
  return n;
}

int CVThreadControlMan::Pause(int id) {
  if (CVThreadControl* c = Control(id)) return c->RequestPause();
  const int* members;
  int count;
  if (!GroupMembers(id, &members, &count)) return 0;
  int n = 0;
  for (int i = 0; i < count; ++i) n += Control(members[i])->RequestPause();
  return n;
}

int CVThreadControlMan::CheckPoint(int id) {
  if (CVThreadControl* c = Control(id)) return c->CheckPoint();
  const int* members;
  int count;
  if (!GroupMembers(id, &members, &count)) return 0;
  int n = 0;
  // Visits the members in turn and may sleep at each one; the sum counts the sleeps.
  for (int i = 0; i < count; ++i) n += Control(members[i])->CheckPoint();
  return n;
}

}  // namespace _kestu_vi
