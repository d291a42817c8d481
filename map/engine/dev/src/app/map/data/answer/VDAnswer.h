// The HTTP events of a map data set's own request, reduced to what the set
// does with them: bytes to add (1002 in streaming mode), a completed answer
// (1003; in whole-body mode its bytes are the whole decoded body and replace
// what came before), a failure (1004-1007, 1011, the end of an answer whose
// status is neither 200 nor 206, whose bytes are dropped), a server without ranges (1008) or a redirect (1120)
// to follow once. Other events need nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "map/engine/dev/src/vi/com/http/VHttpClient.h"

namespace _kestu_framework {

class IVHttpClientPoolInterface;

enum class VDAnswerStep { kNone, kData, kComplete, kFailure, kNoRanges, kRedirect, kOther };

struct VDAnswerEvent {
  VDAnswerStep step = VDAnswerStep::kNone;
  const unsigned char* data = nullptr;
  unsigned length = 0;
  bool replace = false;  // the bytes are the whole answer
};

VDAnswerEvent VDReadAnswerEvent(_kestu_vi::CVHttpClient* client, int event, void* data, unsigned length);

// Adds the event's bytes to the answer (emptied first when they replace
// it). False, with the answer emptied, when it would pass the answer cap
// (MAP_HTTP_MAX_ANSWER_BYTES).
bool VDAppendAnswer(std::vector<unsigned char>& answer, const VDAnswerEvent& e);

// Follows a 1120 redirect or repeats after 1008 once per request: `once` is
// the request's flag. False when it was used up or the client refused.
bool VDRepeatOnce(_kestu_vi::CVHttpClient* client, const VDAnswerEvent& e, int& once);

// One client of the pool component "kestu_base_httpclientpool_0" and the
// pool; both null when the pool cannot be made.
struct VDPooledClient {
  _kestu_vi::CVHttpClient* client = nullptr;
  _kestu_framework::IVHttpClientPoolInterface* pool = nullptr;
};
VDPooledClient VDTakePooledClient();
// Detaches the observer (waiting for a broadcast under way), cancels, gives
// the client back and releases the pool; both pointers become null.
void VDReturnPooledClient(VDPooledClient& c, _kestu_vi::CVHttpEventObserver* observer);

inline uint32_t VDReadU32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
inline int32_t VDReadI32(const unsigned char* p) { return static_cast<int32_t>(VDReadU32(p)); }
inline uint16_t VDReadU16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline int16_t VDReadI16(const unsigned char* p) { return static_cast<int16_t>(VDReadU16(p)); }
inline void VDWriteU32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

}  // namespace _kestu_framework
