// Updates of the three style files and the resource pack of the style
// folder: missions, digest and type checks of the server copies, and the
// empty satellite image kept with the satellite style.
#pragma once

#include <cstdint>

#include "map/engine/dev/inc/vi/vos/VMutex.h"
#include "map/engine/dev/inc/vi/vos/VString.h"
#include "map/engine/dev/src/app/map/data/config/VDBMission.h"

namespace _kestu_framework {

class CKVDCVersion;

// An image handed over by the map control (empty satellite or heat-map
// tile). Replacing and copying it take its lock, so a reader on another
// thread never copies released bytes.
class CKVDCImage {
 public:
  CKVDCImage() { m_mutex.Create(); }
  ~CKVDCImage() { Release(); }
  CKVDCImage(const CKVDCImage&) = delete;
  CKVDCImage& operator=(const CKVDCImage&) = delete;
  // Takes over the engine buffer (CVMem); 0 for null bytes or a length
  // below 1 (the held image stays).
  int Set(unsigned char* bytes, int32_t length);
  // A copy in a new engine buffer; 0 when no image is held.
  int Copy(unsigned char** bytes, int32_t* length);
  int IsPresent();
  void Release();

 private:
  _kestu_vi::CVMutex m_mutex;
  int32_t m_nLength = 0;
  unsigned char* m_pBytes = nullptr;
  int32_t m_bPresent = 0;
};

// A style file: installed file, mission kind, name, file code and the type
// code its data must carry at offset 68.
class CKVDCStyleFile {
 public:
  CKVDCStyleFile(const char* file, int32_t kind, const char* name, const char* what, int32_t typeCode);
  virtual ~CKVDCStyleFile() = default;
  virtual int SetFolder(const CVString& folder);
  int BuildMission(CKVDBMission& out);
  // Installs a server copy whose digest and type code are right; 1 when
  // installed or when there is none. A refused copy stays on disk.
  int UpdateFromServer();

  CVString m_strFolder;

 private:
  const char* m_pFile;
  int32_t m_nKind;
  const char* m_pName;
  const char* m_pWhat;
  int32_t m_nType;
};

class CKVDCMapStyle : public CKVDCStyleFile {
 public:
  CKVDCMapStyle() : CKVDCStyleFile("mapstyle.sty", 4, "mapstyle", "mstyle", 102) {}
};

class CKVDCTrafficStyle : public CKVDCStyleFile {
 public:
  CKVDCTrafficStyle() : CKVDCStyleFile("trafficstyle.sty", 5, "trafficstyle", "istyle", 103) {}
};

// The satellite style and the image of a satellite tile without imagery.
class CKVDCSatelliteStyle : public CKVDCStyleFile {
 public:
  CKVDCSatelliteStyle() : CKVDCStyleFile("satellitestyle.sty", 6, "satellitestyle", "sstyle", 102) {}
  int SetFolder(const CVString& folder) override;

  CKVDCImage m_image;
};

class CKVDCResPack {
 public:
  int SetFolder(const CVString& folder);
  int BuildMission(CKVDBMission& out, const CKVDCVersion& version);
  // Checks "ResPack.rs_svc" (format word 1, digest); a copy with a wrong
  // format word or digest is deleted. 1 when good or absent.
  int VerifyServerCopy();

  CVString m_strFolder;
};

}  // namespace _kestu_framework
