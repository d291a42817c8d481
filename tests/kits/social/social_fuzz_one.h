// One input through the social kit's readers of outside bytes: the query
// parser, the answer reading of a request and the token record filling.
// Aborts on a broken invariant (shared by the seeded loop and the fuzz target).
#pragma once

#include <cstdlib>
#include <string>

#include "kits/social/KSSocialRequestOperation.h"
#include "kits/social/KSSocialUserInfo.h"
#include "kits/social/KSSocialUtility.h"
#include "platform/foundation/json.h"

inline void socialFuzzOne(const std::string& input) {
  for (const auto& [key, value] : KSSocialUtility::parseURLParams(input))
    if (key.find('&') != std::string::npos || key.find('=') != std::string::npos) std::abort();

  KSBytes bytes(input.begin(), input.end());
  for (bool hasParams : {true, false}) {
    auto out = KSSocialRequestOperation::outcomeForAnswer(bytes, hasParams);
    if (out.code == KSSocialResultSuccess) {
      if (out.error) std::abort();
      if (hasParams && !out.result.isArray() && !out.result.isDictionary()) std::abort();
      if (!hasParams && out.result.bytes() != bytes) std::abort();
    } else if (out.code != KSSocialResultFailed || !out.error || !out.result.isNull()) {
      std::abort();
    }
  }

  auto parsed = platform::foundation::parseJson(input);
  if (!parsed.value.isDictionary()) return;
  KSSocialUserInfo info;
  info.storeTokenInfo(parsed.value);
  KSSocialUserInfo back;
  back.replyUserInfo(info.prepareDictionaryParams());
  if (back.access_token != info.access_token || back.session_secret != info.session_secret ||
      back.expires_in != info.expires_in || back.userName != info.userName || back.mediaId != info.mediaId)
    std::abort();
}
