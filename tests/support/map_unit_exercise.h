// What the map data fuzz targets run over every unit that decodes: line
// labels joined, a filtered copy with sorted labels, and the merged labels.
#pragma once

#include "map/engine/dev/src/app/map/data/VDTLableJoiner.h"

namespace fqtest {

inline void ExerciseDecodedUnit(_kestu_framework::CKVDBEntiy& e, _kestu_vi::CVMemBuffer& scratch) {
  using namespace _kestu_framework;
  CKVDBID& id = *e.GetID();
  CKVDTLableJoiner joiner;
  CKVDBGeoLayer* layer = nullptr;
  if (e.FindLayer(5, &layer)) joiner.AddArcLabels(&id, layer, &scratch);
  if (e.FindLayer(13, &layer)) joiner.AddArc3DLabels(&id, layer, &scratch);
  CKVDBEntiy copy;
  copy.SetID(id);
  for (int i = 0; i < e.GetLayerCount(); ++i) copy.AddLayerCopy((*e.GetLayers())[i]);
  copy.Filter(&scratch);
  copy.SortLabels();
  CKVDBEntiy joined;
  joined.SetID(id);
  joiner.BuildMergedLabels(&joined, &scratch);
}

}  // namespace fqtest
