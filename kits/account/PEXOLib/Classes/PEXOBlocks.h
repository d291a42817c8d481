// Block types of the kit's native operations and the error object of the
// newer ones (its domain is the message to show, its code the number).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "kits/account/PEXOLib/Classes/PEXOLoginModel.h"
#include "platform/foundation/value.h"

struct PEXOErrorObject {
  std::string domain;
  int64_t code = 0;
  platform::foundation::Value userInfo;
};

using PEXODictBlock = std::function<void(const platform::foundation::Value&)>;
using PEXOVoidBlock = std::function<void()>;
using PEXOErrorBlock = std::function<void(const PEXOErrorObject&)>;
using PEXOModelBlock = std::function<void(std::shared_ptr<PEXOLoginModel>)>;

// Calls a block that was given.
template <typename F, typename... A>
void PEXOCall(const F& block, A&&... args) {
  if (block) block(std::forward<A>(args)...);
}
