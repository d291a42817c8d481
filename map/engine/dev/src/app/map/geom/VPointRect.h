// The engine's integer points and rectangles belong to the base library.
#pragma once

#include "map/engine/dev/inc/vi/vos/VPointRect.h"
