// Map search answers: the bytes as a server answer (UTF-8, converted and
// parsed as the search control does) through every answer parser, and
// through the cloud front end's escape decoding.
#include <cstddef>
#include <cstdint>
#include <string>

#include "map/engine/dev/inc/vi/vos/VCMMap.h"
#include "map/engine/dev/inc/vi/vos/VJson.h"
#include "map/engine/dev/src/app/map/cloud/CloudSearch/CloudSearcher.h"
#include "map/engine/dev/src/app/map/search/PoiParsers.h"
#include "map/engine/dev/src/app/map/search/RouteParsers.h"
#include "map/engine/dev/src/app/map/search/SuggestionParsers.h"
#include "map/engine/dev/src/app/map/search/detailsearch/DetailSearch.h"

using namespace _kestu_framework;

// Passes the input through the cloud escape decoders, then converts it and parses it as JSON for
// the search answer parsers. One tree serves all of them, while each fills a bundle of its own
// that is written out as text. The tree and the converted text are released by hand.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  CloudSearcher::replaceUnicode(bytes);
  CloudSearcher::decodeAnswer(bytes);
  int n = 0;
  char* text = _kestu_vi::CVCMMap::Utf8ToCodePage0(bytes.data(), static_cast<int>(bytes.size()), &n);
  if (!text) return 0;
  if (VJsonItem* root = VJsonParse(text)) {
    // The parsers share one signature and take the tree as const, so a further one only needs an
    // entry here.
    int (*const parsers[])(const VJsonItem*, _kestu_vi::CVBundle&) = {
        ParsePoiListResult,  ParseAreaResult,          ParseCenterPoiResult, ParseCityResult,
        ParseCityListResult, ParseAddressChoiceResult, ParseEspecialResult,  ParseEspecialPoiResult,
        ParseBusRouteResult, ParseCarRouteResult,      ParseBusLineResult,   ParseReverseGeocodeResult,
        ParseGeocodeResult,  ParseSuggestionResult};
    for (auto parse : parsers) {
      // A new bundle for each parser, so no keys carry over from the one before.
      _kestu_vi::CVBundle b;
      // The return value is ignored: a bundle left half filled by a refused answer is serialized
      // too.
      parse(root, b);
      _kestu_vi::CVString json;
      b.SerializeToString(json);
    }
    VJsonDelete(root);
  }
  // Reached with or without a tree, so text that is not JSON is released as well.
  _kestu_vi::CVCMMap::FreeCodePage0(text);
  return 0;
}
