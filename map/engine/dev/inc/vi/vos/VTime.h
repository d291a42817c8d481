// Engine time: a millisecond tick, calendar time, seconds since 1970; and the
// engine's error-log hook.
#pragma once

#include <cstdint>

#include "map/engine/dev/inc/vi/vos/VString.h"

// Calendar time: the year, then a word of bit fields (month 1-12, day,
// hour, minute, second and a sixth field the engine keeps for itself).
union tagVTime {
  struct {
    uint64_t year;
    uint32_t month : 4;
    uint32_t day : 5;
    uint32_t hour : 5;
    uint32_t minute : 6;
    uint32_t second : 6;
    uint32_t extra : 6;
  } f;
  uint64_t words[2];
};

struct tagVEpochTime {
  uint32_t seconds;       // since 1970
  int32_t milliseconds;   // within the second
};

// Milliseconds of the platform's monotonic clock, wrapping modulo 2^32;
// compare differences in unsigned arithmetic. Thread-safe.
uint32_t VTime_GetTickCount();
// Current local date and time (TZ of the platform clock); the sixth field
// keeps its bits. 1.
int VTime_GetLocalTime(tagVTime* out);
uint32_t VTime_GetEpochSeconds();
int VTime_GetEpochTime(tagVEpochTime* out);

// Error reports of the engine: message, module path ("vi/vos/vsi/VFile"),
// source file and line. Reports go to the installed sink; without one they
// are dropped. Thread-safe.
void VErrorLog(const _kestu_vi::CVString& message, const char* module, const char* file, int line);
// Installs a sink (null removes it); tests use it to read reports.
typedef void (*VErrorLogSink)(const _kestu_vi::CVString& message, const char* module, const char* file, int line);
void VErrorLog_SetSink(VErrorLogSink sink);
