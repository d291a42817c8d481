// The geometry text codec belongs to the base library (com/util).
#pragma once

#include "map/engine/dev/src/vi/com/util/VGeoCodec.h"
