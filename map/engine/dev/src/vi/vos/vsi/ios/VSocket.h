// Non-blocking IPv4 TCP sockets (optionally TLS) and the socket manager whose
// one thread drives them all: it runs the HTTP connections' poll tasks,
// carries out the commands callers queued (close, create, connect), waits on
// the descriptors, turns readiness and time-outs into socket states and calls
// each socket's state callback. Host names go through the DNS cache.
#pragma once

#include <atomic>

#include "map/engine/dev/inc/vi/vos/VMutex.h"
#include "map/engine/dev/inc/vi/vos/VTempl.h"
#include "map/engine/dev/inc/vi/vos/VThread.h"

namespace _kestu_vi {

class CVSocketMan;

// Called on the socket thread after a state change, with the context given
// to Open.
typedef void (*VSocketStateProc)(void* context);

// Socket states.
enum {
  VSOCK_CLOSED = 0,
  VSOCK_CONNECTING = 4,
  VSOCK_CONNECTED = 5,
  VSOCK_READABLE = 6,
  VSOCK_WAITDATA = 7,
  VSOCK_SENT = 8,
  VSOCK_SENDING = 9,
  VSOCK_CONNECT_ERROR = 10,
  VSOCK_CONNECT_TIMEOUT = 11,
  VSOCK_RECV_ERROR = 12,
  VSOCK_RECV_TIMEOUT = 13,
  VSOCK_SEND_TIMEOUT = 15,
  VSOCK_DNS_ERROR = 16,
  VSOCK_DNS_TIMEOUT = 17,
  VSOCK_RESOLVING = 19,
  // The server's certificate was not accepted: trying again cannot help.
  VSOCK_TLS_REFUSED = 20,
};

class CVSocket {
 public:
  CVSocket();
  virtual ~CVSocket();
  CVSocket(const CVSocket&) = delete;
  CVSocket& operator=(const CVSocket&) = delete;

  // Any thread: queue a close (dropping other queued commands).
  void Close();
  // Any thread: callback and context, state 0, queue a create; 1.
  int Open(void* context, VSocketStateProc callback);
  // Any thread: host and port, state 0, queue a connect; 0. A host of 128
  // bytes or more ends in a DNS error.
  int Connect(const CVString& host, int port);
  // Speak TLS after the TCP connect, verifying the peer's certificate and
  // name (trust: the system's store, plus MAP_HTTP_CA_FILE when set).
  void SetSecure(int on) { m_bSecure = on; }
  unsigned int SetTimeOut(unsigned int ms);
  // Socket thread: non-blocking send; the count, 0 when it would block (wait
  // for the sent state), -1 on error or without a descriptor.
  int Send(const unsigned char* data, int n);
  // Socket thread: -1 without a descriptor or while waiting; -2 when not yet
  // readable; else the count (0: the peer closed; state 12 on 0 or error).
  int Receive(unsigned char* data, int n);
  int GetState();
  void SetState(int state);

  VSocketStateProc m_pfnCallback = nullptr;
  CVArray<int> m_commands;
  char m_szHost[128] = {};
  int m_nPort = 0;
  unsigned int m_nConnectAddress = 0;  // IPv4, network order: the address connected to
  int m_bClosing = 0;
  int m_nFd = -1;
  CVMutex m_lock;
  int m_nState = 0;
  void* m_pContext = nullptr;
  int m_bInUse = 0;
  unsigned int m_nTimeOut = 10000;
  unsigned int m_nLastActivity = 0;
  CVSocketMan* m_pManager = nullptr;
  int m_bSecure = 0;
  int m_bHostTooLong = 0;
  void* m_pSsl = nullptr;      // SSL* while TLS is set up
  int m_nTlsPhase = 0;         // 0 none, 1 handshaking, 2 established
  int m_nTlsWant = 0;          // 1 read, 2 write: what the handshake waits for

 private:
  friend class CVSocketMan;
  void CloseDescriptor();
  void CallBack();
  // 1 done, 0 in progress, -1 failed, -2 the certificate was not accepted.
  int StepHandshake();
};

// One poll task: proc(arg) every pass of the socket thread.
struct tagHttpTaskProc {
  void* arg;
  void (*proc)(void* arg);
};

class CVSocketMan {
 public:
  // The singleton, created on first need; DestroyInstance stops its thread
  // and destroys it (not from the socket thread).
  static CVSocketMan* GetInstance();
  static CVSocketMan* PeekInstance();
  static void DestroyInstance();
  // Forgets the singleton and hands it to the caller (who deletes it).
  static CVSocketMan* TakeInstance();

  virtual ~CVSocketMan();
  int Init(int capacity);
  // Starts the thread unless it runs; 1 when running.
  int Start();
  // Stops the thread and waits for it (from another thread).
  void Stop();
  int IsRunning() const;
  void AddTask(void* arg, void (*proc)(void*));
  void RemoveTask(void* arg);
  int GetTaskCount();
  // A free socket of the table (or a new one while there is room), marked in
  // use; 0 when the table is full.
  int GetSocket(CVSocket*& out);
  // Closes the socket, detaches its callback and marks it free; 0 when not
  // from the table.
  int ReleaseSocket(CVSocket* socket);
  int GetSocketCount();
  int GetCapacity() const { return m_nCapacity; }
  // Wakes the thread out of its wait (any thread).
  void Wake();
  // True on the socket thread.
  bool IsSocketThread() const;

  CVMutex m_socketLock;
  CVMutex m_taskLock;

 private:
  CVSocketMan();
  static void* SelectProc(void* arg);
  void Pass();
  void RunCommands(CVSocket* s);

  CVSocket** m_pSockets = nullptr;
  int m_nCapacity = 0;
  int m_nCount = 0;
  CVThread m_thread;
  std::atomic<int> m_bStop{0};
  CVArray<tagHttpTaskProc> m_tasks;
  int m_wakeFds[2] = {-1, -1};
  bool m_bUsedResolver = false;
};

}  // namespace _kestu_vi
