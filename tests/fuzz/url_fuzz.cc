// URLs from answers and pages: parsed alone, resolved against a base (the
// first input line is the base when it parses), and parsed again from their
// normalised form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/network/url.h"

namespace pn = platform::network;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  size_t newline = text.find('\n');
  std::string_view first = text.substr(0, newline);
  std::string_view rest = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
  static const pn::URL fallback = *pn::URL::parse("https://www.example.com/a/b/c?x=1");
  auto base = pn::URL::parse(first);
  if (base) {
    auto again = pn::URL::parse(base->absoluteString());
    if (!again) abort();  // a normalised URL that does not parse again
  }
  if (auto resolved = (base ? *base : fallback).resolve(rest)) {
    volatile size_t n = resolved->host().size() + resolved->path().size() + resolved->query().size();
    (void)n;
  }
  return 0;
}
