// Readers of the point-of-interest answers (types 2, 7, 11, 12, 21, 23, 26,
// 28) into result bundles. Stateless; 1 on success, 0 on failure (what was
// written stays).
#pragma once

#include "map/engine/dev/inc/vi/vos/VBundle.h"

struct VJsonItem;

namespace _kestu_framework {

int ParsePoiListResult(const VJsonItem* root, _kestu_vi::CVBundle& bundle);
int ParseAreaResult(const VJsonItem* root, _kestu_vi::CVBundle& bundle);
int ParseCenterPoiResult(const VJsonItem* root, _kestu_vi::CVBundle& bundle);
int ParseCityResult(const VJsonItem* root, _kestu_vi::CVBundle& bundle);
int ParseCityListResult(const VJsonItem* root, _kestu_vi::CVBundle& bundle);
int ParseAddressChoiceResult(const VJsonItem* root, _kestu_vi::CVBundle& bundle);
int ParseEspecialResult(const VJsonItem* root, _kestu_vi::CVBundle& bundle);
int ParseEspecialPoiResult(const VJsonItem* root, _kestu_vi::CVBundle& bundle);

int ParsePoiRecord(const VJsonItem* item, _kestu_vi::CVBundle& record);
int ParsePlaceDetail(const VJsonItem* item, _kestu_vi::CVBundle& detail);

}  // namespace _kestu_framework
