// One hit-test result of outside bytes (JSON text of the bundle: the
// "dataset" items with their "geo" texts) through the gesture engine's
// reader and the click result, every field of the result read.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>

#include "map/engine/dev/inc/vi/vos/VBundle.h"
#include "map/engine/dev/inc/vi/vos/VCMMap.h"
#include "map/sdk/src/view/gesture/MapEventObj.h"

namespace fqtest {

// The click result of the text; null when the text gives no bundle, no
// "dataset" or no records. Every text of the result is read.
inline std::shared_ptr<MapEventObj> ReadHitResultText(const std::string& text) {
  _kestu_vi::CVString json = _kestu_vi::CVCMMap::Utf8ToUnicode(text.data(), static_cast<int>(text.size()));
  _kestu_vi::CVBundle bundle;
  if (!bundle.InitWithString(json)) return nullptr;
  CMapGesture gesture;
  if (!gesture.ReadHitResult(bundle)) return nullptr;
  auto result = MapEventObj::FromAttributes(gesture.m_PaopaoAtt);
  if (!result) return nullptr;
  std::string all;
  for (const auto& e : result->dataset()) all += e->uid().value_or("") + e->text().value_or("");
  if (const auto& ev = result->itsEvent()) all += ev->strDetail().value_or("");
  if (all.size() > text.size() * 3) std::abort();  // no text grows beyond its UTF-8 form
  return result;
}

}  // namespace fqtest
