// Engine threads and the thread controls by which groups of engine threads
// are paused in the background and woken again.
#pragma once

#include <memory>

#include "map/engine/dev/inc/vi/vos/VMutex.h"

namespace _kestu_vi {

typedef void* (*VThreadProc)(void* arg);

// Handle of one engine thread. The thread owns its start record, so closing
// or destroying the handle never frees what the thread still uses; Join
// waits for the end. Not thread-safe per handle.
class CVThread {
 public:
  CVThread() = default;
  virtual ~CVThread();
  CVThread(const CVThread&) = delete;
  CVThread& operator=(const CVThread&) = delete;

  // Starts proc(arg) unless this handle already started a thread; 1 on
  // success, 0 otherwise.
  int CreateThread(VThreadProc proc, void* arg);
  // Non-null once a thread was started (also after it ended), until Close.
  void* GetHandle() const { return m_pBlock.get(); }
  // Lets go of the thread without stopping it; 1 when there was one.
  int Close();
  // Waits until the thread has ended (at most timeoutMs, 0xFFFFFFFF = no
  // limit); 1 when it ended. Must not be called by the thread itself.
  int Join(unsigned int timeoutMs = 0xFFFFFFFF);
  // True while the started thread runs.
  bool IsRunning() const;

  // Ends the calling engine thread.
  [[noreturn]] static void ExitThread();
  // Does nothing; -1.
  static int SetThreadName(const unsigned short* name);

  struct Block;

 private:
  std::shared_ptr<Block> m_pBlock;
};

// Pause control of one engine thread. States: 0 before Init, 1 running,
// 2 sleeping, 3 pause requested, 4 wake requested, 5 closed. Thread-safe;
// CheckPoint only from the controlled thread.
class CVThreadControl : public CVEvent {
 public:
  CVThreadControl() = default;
  ~CVThreadControl() override;

  // Id, state 1, lock and event (set). 1 when both were made.
  int Init(int id);
  void Close();
  // 1 when the state went from running to pause requested.
  int RequestPause();
  // Stores the wake tick; running or pause requested → wake requested (0);
  // sleeping → woken and running (1); else 0.
  int Resume(unsigned int wakeTick);
  int SetRunning(unsigned int wakeTick);
  // Sleeps while a pause is requested; 1 when the thread slept.
  int CheckPoint();
  // 0 while the wake tick lies ahead; otherwise clears it and answers 1
  // unless running or wake requested.
  int IsPaused();
  int IsActive() { return IsPaused(); }

  int GetId() const { return m_nId; }
  int GetState();

 private:
  int m_nId = 0;
  int m_nState = 0;
  CVMutex m_lock;
  unsigned int m_nWakeTick = 0;
};

// The process's eight thread controls: 200, 201, 202, 300, 301, 302, 100,
// 101. Groups: 0 = {200, 201, 202, 300, 100, 101}, 1 = {200, 201, 300, 100,
// 101}, 10 = {100, 101}, 20 = {200, 201, 202}, 30 = {300, 301, 302}.
// Thread-safe.
class CVThreadControlMan {
 public:
  static CVThreadControlMan* GetInstance();
  // Number of controls woken; 0 for an unknown id.
  int Resume(int id, unsigned int wakeTick);
  // Number of controls whose pause was requested.
  int Pause(int id);
  // Number of controls that slept (run by the controlled threads).
  int CheckPoint(int id);
  // The control of a single id, or null.
  CVThreadControl* Control(int id);

 private:
  CVThreadControlMan();
  CVThreadControl m_controls[8];
};

}  // namespace _kestu_vi
