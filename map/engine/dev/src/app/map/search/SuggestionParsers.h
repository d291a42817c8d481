// Readers of the suggestion (506), geocoding (35) and reverse-geocoding (44)
// answers into result bundles, and the two records that carry a suggestion
// answer to the public suggestion service.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "map/engine/dev/inc/vi/vos/VBundle.h"

struct VJsonItem;

namespace _kestu_framework {

int ParseReverseGeocodeResult(const VJsonItem* root, _kestu_vi::CVBundle& bundle);
int ParseGeocodeResult(const VJsonItem* root, _kestu_vi::CVBundle& bundle);
int ParseSuggestionResult(const VJsonItem* root, _kestu_vi::CVBundle& bundle);

}  // namespace _kestu_framework

// One suggestion: one index of the six lists of a suggestion answer.
class SuggestionData {
 public:
  SuggestionData() = default;
  const std::string& poiName() const { return poiName_; }
  void setPoiName(std::string v) { poiName_ = std::move(v); }
  const std::string& poiAddr() const { return poiAddr_; }
  void setPoiAddr(std::string v) { poiAddr_ = std::move(v); }
  const std::string& cityName() const { return cityName_; }
  void setCityName(std::string v) { cityName_ = std::move(v); }
  const std::string& districtName() const { return districtName_; }
  void setDistrictName(std::string v) { districtName_ = std::move(v); }
  const std::string& roadName() const { return roadName_; }
  void setRoadName(std::string v) { roadName_ = std::move(v); }
  const std::string& cityID() const { return cityID_; }
  void setCityID(std::string v) { cityID_ = std::move(v); }

 private:
  std::string poiName_, poiAddr_, cityName_, districtName_, roadName_, cityID_;
};

class SuggestionResult {
 public:
  SuggestionResult() = default;
  const std::string& suggestionKeyWord() const { return keyword_; }
  void setSuggestionKeyWord(std::string v) { keyword_ = std::move(v); }
  std::vector<std::shared_ptr<SuggestionData>>& suggestionDataArray() { return data_; }
  int type() const { return type_; }
  void setType(int v) { type_ = v; }
  bool bPinYin() const { return pinyin_; }
  void setBPinYin(bool v) { pinyin_ = v; }

 private:
  std::string keyword_;
  std::vector<std::shared_ptr<SuggestionData>> data_;
  int type_ = 0;
  bool pinyin_ = false;
};
