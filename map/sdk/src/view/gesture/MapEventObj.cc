/*
 * Turns the hit records left by a single tap into one event object. Each record read gives a geo
 * element, and a record of type 20 or 22 also gives a street-scape or traffic event that shares
 * that same element. Since only type 4 lets reading go on, a chain ends with at most one of these
 * events.
 */
#include "map/sdk/src/view/gesture/MapEventObj.h"

#include <string>

#include "map/engine/dev/inc/vi/vos/VCMMap.h"

using _kestu_vi::CVString;

namespace {

constexpr int32_t kTypeChained = 4;
constexpr int32_t kTypeStreetScape = 20;
constexpr int32_t kTypeTrafficEvent = 22;

std::string Utf8Of(const CVString& s) { return _kestu_vi::CVCMMap::UnicodeToUtf8String(s); }

// The text without its backslashes; none when nothing is left.
std::optional<std::string> TextWithoutBackslashes(const CVString& s) {
  std::string text = Utf8Of(s);
  std::erase(text, '\\');
  if (text.empty()) return std::nullopt;
  return text;
}

// Local broken-down time of a count of seconds since 1970.
std::tm LocalTime(uint32_t seconds) {
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm out{};
  localtime_r(&t, &out);
  return out;
}

}  // namespace

std::shared_ptr<MapEventObj> MapEventObj::FromAttributes(const PaoPaoAttributes& records) {
  if (records.GetSize() == 0) return nullptr;
  auto result = std::make_shared<MapEventObj>();
  for (int i = 0; i < records.GetSize(); ++i) {
    const tag_PaoPaoAttribute& r = records[i];
    // Overwritten on each pass, so the last record read decides: types 4, 4, 17 leave 17 here and
    // three elements in the dataset.
    result->nodeKind_ = r.m_nType;
    auto geo = std::make_shared<KMGeoElement>();
    geo->setUid(Utf8Of(r.m_strUid));
    geo->setText(TextWithoutBackslashes(r.m_strText));
    geo->setIndex(r.m_nIndex);
    geo->setPt(KMPoint{static_cast<double>(r.m_ptPosition.x), static_cast<double>(r.m_ptPosition.y)});
    if (r.m_nType == kTypeStreetScape) {
      auto event = std::make_shared<KMStreetScapeEvent>();
      event->setGeo(geo);
      event->setMoveDir(r.moveDir);
      result->streetScapeEvent_ = event;
    } else if (r.m_nType == kTypeTrafficEvent) {
      auto event = std::make_shared<KMItsEvent>();
      // The record holds signed 32-bit seconds; read as unsigned, a value with the top bit set
      // means a time after January 2038, not one before 1970.
      uint32_t start = static_cast<uint32_t>(r.timeStart);
      uint32_t end = static_cast<uint32_t>(r.timeEnd);
      event->setGeo(geo);
      event->setStartTime(LocalTime(start));
      event->setEndTime(LocalTime(end));
      event->setStrDetail(Utf8Of(r.strDetail));
      event->setTimeStart(start);
      event->setTimeEnd(end);
      result->itsEvent_ = event;
    }
    result->dataset_.push_back(geo);
    if (r.m_nType != kTypeChained) break;
  }
  return result;
}
