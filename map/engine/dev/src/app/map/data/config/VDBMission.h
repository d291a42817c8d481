// Download missions of whole files (configuration, style, resource pack and
// package files) and the queue they wait in. A download is appended to
// folder + name + extension + "_seg" and becomes "_svc" when complete.
#pragma once

#include <cstdint>

#include "map/engine/dev/inc/vi/vos/VMutex.h"
#include "map/engine/dev/inc/vi/vos/VString.h"
#include "map/engine/dev/inc/vi/vos/VTempl.h"

namespace _kestu_framework {

using _kestu_vi::CVArray;
using _kestu_vi::CVString;

// A value: kind, base name, request URL and the bytes already on disk.
class CKVDBMission {
 public:
  CKVDBMission() { Clear(); }
  CKVDBMission(const CKVDBMission& other) { *this = other; }
  CKVDBMission& operator=(const CKVDBMission& other);

  void Clear();
  bool IsValid() const;
  // ".cfg" (2, 3, 18), ".sty" (4, 5, 6, 19), ".dat" (8, 25), ".rs" (14),
  // else null: a mission of another kind has no file.
  const char* Extension() const;
  CVString SegmentPath(const CVString& folder) const;
  CVString ServerCopyPath(const CVString& folder) const;

  // m_nDoneBytes = the segment's length; 1 when the segment exists.
  int GetSegmentSize(const CVString& folder);
  // Appends the bytes to the segment; with `finish` the segment then
  // replaces the server copy. 1 on success.
  int AppendSegment(const CVString& folder, const void* data, int length, int finish);
  int RemoveSegment(const CVString& folder);

  int32_t m_nKind;
  CVString m_strName;
  CVString m_strUrl;
  uint32_t m_nDoneBytes;

 private:
  int HasFile(const CVString& folder) const;
};

// Locks a mutex for a scope (nothing for null).
class CKVDBMissionLock {
 public:
  explicit CKVDBMissionLock(_kestu_vi::CVMutex* m) : m_p(m) {
    if (m_p) m_p->Lock();
  }
  ~CKVDBMissionLock() {
    if (m_p) m_p->Unlock();
  }
  CKVDBMissionLock(const CKVDBMissionLock&) = delete;
  CKVDBMissionLock& operator=(const CKVDBMissionLock&) = delete;

 private:
  _kestu_vi::CVMutex* m_p;
};

// Missions in queue order; missions of the held kind are not handed out.
// Every operation holds the queue's recursive lock. Thread-safe.
class CKVDBMissionQueue {
 public:
  CKVDBMissionQueue();

  void Clear();
  int Add(const CKVDBMission& mission);
  int AddFront(const CKVDBMission& mission);
  int AddAll(const CVArray<CKVDBMission, CKVDBMission&>& missions);
  int SetHeldKind(int32_t kind);
  // The first mission of a kind other than the held one, removed; 0 when none.
  int PopNext(CKVDBMission& out);
  int ContainsUrl(const CVString& url);
  int Remove(const CVString& name, int32_t kind);
  int RemoveKind(int32_t kind);
  int GetCount();
  // Missions of the kind (held or not), of that name when one is given.
  int CountKind(int32_t kind, const CVString* name = nullptr);

 private:
  _kestu_vi::CVMutex m_mutex;
  int32_t m_nHeldKind = -1;
  CVArray<CKVDBMission, CKVDBMission&> m_arrMissions;
};

}  // namespace _kestu_framework
