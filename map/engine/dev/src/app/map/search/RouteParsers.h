// Readers of route answers: transit (14), driving and walking (20, 31).
// Stateless; 1 on success, 0 on failure (what was written stays).
#pragma once

#include "map/engine/dev/inc/vi/vos/VBundle.h"

struct VJsonItem;

namespace _kestu_framework {

int ParseBusRouteResult(const VJsonItem* root, _kestu_vi::CVBundle& bundle);
int ParseCarRouteResult(const VJsonItem* root, _kestu_vi::CVBundle& bundle);
int ParseRouteCity(const VJsonItem* item, _kestu_vi::CVBundle& bundle);
int ParseCarRoutes(const VJsonItem* content, _kestu_vi::CVBundle& bundle);
int ParseRouteTraffic(const VJsonItem* content, _kestu_vi::CVBundle& bundle);
int ParseRouteTaxi(const VJsonItem* content, _kestu_vi::CVBundle& bundle);

}  // namespace _kestu_framework
