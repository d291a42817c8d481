#include "map/engine/dev/src/app/map/data/config/VDCConfig.h"

#include "map/engine/dev/inc/vi/vos/VBundle.h"
#include "map/engine/dev/inc/vi/vos/VFile.h"

namespace _kestu_framework {

using _kestu_vi::CVFile;

CKVDCConfig::~CKVDCConfig() { Clear(); }

int CKVDCConfig::Init(const CVString& configFolder, const CVString& styleFolder, const CVString& packageFolder,
                      const CVString& tempFolder) {
  if (configFolder.IsEmpty() || styleFolder.IsEmpty() || packageFolder.IsEmpty() || tempFolder.IsEmpty()) return 0;
  for (const CVString* f : {&configFolder, &styleFolder, &packageFolder, &tempFolder})
    if (!CVFile::IsDirExist(*f)) CVFile::CreateDirectory(*f);
  if (!m_version.Load(configFolder)) m_version.Clear();
  if (!m_directory.Load(configFolder)) m_directory.Clear();
  if (!m_hotcity.Load(configFolder)) m_hotcity.Clear();
  m_mapStyle.SetFolder(styleFolder);
  m_resPack.SetFolder(styleFolder);
  m_trafficStyle.SetFolder(styleFolder);
  m_satelliteStyle.SetFolder(styleFolder);
  if (!m_hotMap.Load(configFolder, nullptr, 0)) m_hotMap.m_image.Release();
  if (!m_wifilog.Load(packageFolder)) m_wifilog.m_arrRecords.SetSize(0);
  if (!m_userdat.Load(packageFolder, configFolder)) m_userdat.m_arrRecords.SetSize(0);
  // The offline traffic list keeps its file beside the traffic packages.
  m_traffic.m_strFolder = packageFolder + "traffic/";
  return 1;
}

void CKVDCConfig::Clear() {
  m_version.Clear();
  m_directory.Clear();
  m_hotcity.Clear();
  m_satelliteStyle.m_image.Release();
  m_hotMap.m_image.Release();
  m_wifilog.m_arrRecords.SetSize(0);
  m_userdat.m_arrRecords.SetSize(0);
}

int CKVDCConfig::Command(int code, void* in, void* out) {
  switch (code) {
    case 103: return m_directory.UpdateFromServer();
    case 104: return m_hotcity.UpdateFromServer();
    case 105: return m_mapStyle.UpdateFromServer();
    case 106: return m_trafficStyle.UpdateFromServer();
    case 107: return m_satelliteStyle.UpdateFromServer();
    case 109:
      if (!out) return 0;
      *static_cast<CKVDCDirectory**>(out) = &m_directory;
      return 1;
    case 110: return m_resPack.VerifyServerCopy();
    case 111:
    case 115: {
      auto* arg = static_cast<CKVDCImageArg*>(in);
      if (!arg) return 0;
      CKVDCImage& image = code == 111 ? m_satelliteStyle.m_image : m_hotMap.m_image;
      return image.Set(arg->bytes, arg->length);
    }
    case 116:
      if (!in) return 0;
      return m_hotMap.Covers(*static_cast<_kestu_vi::CVBundle*>(in));
    default: return 0;
  }
}

}  // namespace _kestu_framework
