// Plain records of the map kit: a city as the map servers' answers name it
// (filled by the offline maps and the search result readers) and the parts
// of a resource update. Values only; any thread, one at a time. A string
// that was never set is empty (std::nullopt), never "".
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "map/engine/dev/src/app/map/geom/KMPoint.h"

using KMOptionalText = std::optional<std::string>;

// A city ("type", "code", "geo", "level", "sup_bus", "sup_subway",
// "sup_lukuang", "name" of the answers).
class KMOfflineCityInfo {
 public:
  int32_t iType() const { return iType_; }
  void setIType(int32_t v) { iType_ = v; }
  int32_t iCityID() const { return iCityID_; }
  void setICityID(int32_t v) { iCityID_ = v; }
  KMPoint pt() const { return pt_; }
  void setPt(KMPoint v) { pt_ = v; }
  int32_t level() const { return level_; }
  void setLevel(int32_t v) { level_ = v; }
  bool bSupBus() const { return bSupBus_; }
  void setBSupBus(bool v) { bSupBus_ = v; }
  bool bSupSubway() const { return bSupSubway_; }
  void setBSupSubway(bool v) { bSupSubway_ = v; }
  bool bSupLuKuang() const { return bSupLuKuang_; }
  void setBSupLuKuang(bool v) { bSupLuKuang_ = v; }
  const KMOptionalText& uid() const { return uid_; }
  void setUid(KMOptionalText v) { uid_ = std::move(v); }
  const KMOptionalText& cityName() const { return cityName_; }
  void setCityName(KMOptionalText v) { cityName_ = std::move(v); }

 private:
  int32_t iType_ = -1;
  int32_t iCityID_ = 0;
  KMPoint pt_;
  int32_t level_ = -1;
  bool bSupBus_ = false;
  bool bSupSubway_ = false;
  bool bSupLuKuang_ = false;
  KMOptionalText uid_;
  KMOptionalText cityName_;
};

// One city of a city list ("num", "code", "name"); the name starts empty but
// set.
class KMOfflineCityElement {
 public:
  int64_t count() const { return count_; }
  void setCount(int64_t v) { count_ = v; }
  int64_t code() const { return code_; }
  void setCode(int64_t v) { code_ = v; }
  const KMOptionalText& name() const { return name_; }
  void setName(KMOptionalText v) { name_ = std::move(v); }

 private:
  int64_t count_ = 0;
  int64_t code_ = 0;
  KMOptionalText name_ = std::string();
};

// The update of one module ("compress", "content_md5", "root_dir",
// "new_version", "up_addr", "up_mode", "del_files", "alter_files",
// "new_files", "fullpath_file").
class KMUpDataInfo {
 public:
  const KMOptionalText& compressName() const { return compressName_; }
  void setCompressName(KMOptionalText v) { compressName_ = std::move(v); }
  const KMOptionalText& contentMD5() const { return contentMD5_; }
  void setContentMD5(KMOptionalText v) { contentMD5_ = std::move(v); }
  const KMOptionalText& rootDIR() const { return rootDIR_; }
  void setRootDIR(KMOptionalText v) { rootDIR_ = std::move(v); }
  const KMOptionalText& modulVersion() const { return modulVersion_; }
  void setModulVersion(KMOptionalText v) { modulVersion_ = std::move(v); }
  const KMOptionalText& upURL() const { return upURL_; }
  void setUpURL(KMOptionalText v) { upURL_ = std::move(v); }
  int32_t upMode() const { return upMode_; }
  void setUpMode(int32_t v) { upMode_ = v; }
  const KMOptionalText& deleteFiles() const { return deleteFiles_; }
  void setDeleteFiles(KMOptionalText v) { deleteFiles_ = std::move(v); }
  const KMOptionalText& alterFiles() const { return alterFiles_; }
  void setAlterFiles(KMOptionalText v) { alterFiles_ = std::move(v); }
  const KMOptionalText& modulFiles() const { return modulFiles_; }
  void setModulFiles(KMOptionalText v) { modulFiles_ = std::move(v); }
  const KMOptionalText& fullpathFile() const { return fullpathFile_; }
  void setFullpathFile(KMOptionalText v) { fullpathFile_ = std::move(v); }

 private:
  KMOptionalText compressName_, contentMD5_, rootDIR_, modulVersion_, upURL_;
  int32_t upMode_ = 0;
  KMOptionalText deleteFiles_, alterFiles_, modulFiles_, fullpathFile_;
};

// One module of a resource-update answer ("module", "result", "upgrade");
// it starts with an empty update.
class KMOnlineUpData {
 public:
  const KMOptionalText& moduleName() const { return moduleName_; }
  void setModuleName(KMOptionalText v) { moduleName_ = std::move(v); }
  int32_t resultCode() const { return resultCode_; }
  void setResultCode(int32_t v) { resultCode_ = v; }
  const std::shared_ptr<KMUpDataInfo>& upgradeInfo() const { return upgradeInfo_; }
  void setUpgradeInfo(std::shared_ptr<KMUpDataInfo> v) { upgradeInfo_ = std::move(v); }

 private:
  KMOptionalText moduleName_;
  int32_t resultCode_ = 0;
  std::shared_ptr<KMUpDataInfo> upgradeInfo_ = std::make_shared<KMUpDataInfo>();
};

// The fields of a resource-update check.
class KMCheckUpData {
 public:
  const KMOptionalText& module_ver() const { return module_ver_; }
  void setModule_ver(KMOptionalText v) { module_ver_ = std::move(v); }
  const KMOptionalText& module_ver_subway() const { return module_ver_subway_; }
  void setModule_ver_subway(KMOptionalText v) { module_ver_subway_ = std::move(v); }
  const KMOptionalText& net() const { return net_; }
  void setNet(KMOptionalText v) { net_ = std::move(v); }
  const KMOptionalText& os() const { return os_; }
  void setOs(KMOptionalText v) { os_ = std::move(v); }
  const KMOptionalText& sv() const { return sv_; }
  void setSv(KMOptionalText v) { sv_ = std::move(v); }

 private:
  KMOptionalText module_ver_, module_ver_subway_, net_, os_, sv_;
};
