// What the search front ends share with the process's message observers:
// the names of "KMKNotificationSearchEngine" (KMSearchEngine) and
// "KMKNotificationCloudSearchEngine" (KMCloudEngine).
#pragma once

#include "map/engine/dev/src/app/map/core/KMKNotificationCenter.h"

constexpr const char* kKMKNotificationSearchEngine = "KMKNotificationSearchEngine";
constexpr const char* kKMKCurrectCityChanged = "KMKCurrectCityChanged";
constexpr const char* kKMKNotificationCloudSearchEngine = "KMKNotificationCloudSearchEngine";
