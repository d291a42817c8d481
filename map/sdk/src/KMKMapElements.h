// Value objects of what a tap on the map hit: an element (id, text, index,
// position), a traffic event with its times and detail, and a street-scape
// element with its direction. A missing text is an empty optional.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "map/engine/dev/src/app/map/geom/KMPoint.h"

class KMGeoElement {
 public:
  const std::optional<std::string>& uid() const { return uid_; }
  void setUid(std::optional<std::string> uid) { uid_ = std::move(uid); }
  const std::optional<std::string>& text() const { return text_; }
  void setText(std::optional<std::string> text) { text_ = std::move(text); }
  int32_t index() const { return index_; }
  void setIndex(int32_t index) { index_ = index; }
  // Map units.
  KMPoint pt() const { return pt_; }
  void setPt(KMPoint pt) { pt_ = pt; }

 private:
  std::optional<std::string> uid_;
  std::optional<std::string> text_;
  int32_t index_ = 0;
  KMPoint pt_;
};

class KMItsEvent {
 public:
  const std::shared_ptr<KMGeoElement>& geo() const { return geo_; }
  void setGeo(std::shared_ptr<KMGeoElement> geo) { geo_ = std::move(geo); }
  // Broken-down local times of timeStart and timeEnd.
  const std::tm& startTime() const { return startTime_; }
  void setStartTime(const std::tm& t) { startTime_ = t; }
  const std::tm& endTime() const { return endTime_; }
  void setEndTime(const std::tm& t) { endTime_ = t; }
  const std::optional<std::string>& strDetail() const { return strDetail_; }
  void setStrDetail(std::optional<std::string> detail) { strDetail_ = std::move(detail); }
  // Seconds since 1970.
  uint64_t timeStart() const { return timeStart_; }
  void setTimeStart(uint64_t t) { timeStart_ = t; }
  uint64_t timeEnd() const { return timeEnd_; }
  void setTimeEnd(uint64_t t) { timeEnd_ = t; }

 private:
  std::shared_ptr<KMGeoElement> geo_;
  std::tm startTime_{};
  std::tm endTime_{};
  std::optional<std::string> strDetail_;
  uint64_t timeStart_ = 0;
  uint64_t timeEnd_ = 0;
};

class KMStreetScapeEvent {
 public:
  const std::shared_ptr<KMGeoElement>& geo() const { return geo_; }
  void setGeo(std::shared_ptr<KMGeoElement> geo) { geo_ = std::move(geo); }
  float moveDir() const { return moveDir_; }
  void setMoveDir(float dir) { moveDir_ = dir; }

 private:
  std::shared_ptr<KMGeoElement> geo_;
  float moveDir_ = 0;
};
