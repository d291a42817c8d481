// Messages of the account service's error codes. Pure look-ups; any thread.
#pragma once

#include <cstdint>
#include <string>

class PexoError {
 public:
  // Login and registration codes; "未知错误" for a code not listed.
  static std::string getErrorStrWithCode(int64_t code);
  // Codes of the social-network sign-in; "未知错误" for a code not listed.
  static std::string getOauthErrorStrWithCode(int64_t code);
  // SMS registration codes 0, 1, 2, 3 and 5; any other code as getErrorStrWithCode.
  static std::string getSmsRegErrorStrWithCode(int64_t code);
};
