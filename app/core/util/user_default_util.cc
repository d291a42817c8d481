/*
 * Passes single values to and from the standard user defaults; each save ends with a synchronize,
 * whether it stored a value or removed the key.
 */
#include "app/core/util/user_default_util.h"

#include "platform/foundation/user_defaults.h"

using platform::foundation::UserDefaults;
using platform::foundation::Value;

void KQWUserDefaultUtil::saveWithValeu_andKey(const Value& value, std::string_view key) {
  auto defaults = UserDefaults::standard();
  if (value.isNull())
    defaults->removeObjectForKey(key);
  else
    defaults->setObject_forKey(value, key);
  defaults->synchronize();
}

Value KQWUserDefaultUtil::getWithKey(std::string_view key) {
  return UserDefaults::standard()->objectForKey(key);
}
