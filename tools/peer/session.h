// The session a call to the service carries: the account service's session
// cookie "KSUSS", which the account kit and the sign-in screen keep in the
// client's cookie jar for the service's hosts, so that every call of a
// signed-in client sends it.
//
// A server sees only the Cookie header, not the path or domain a cookie was
// set for, so a page may add a "KSUSS" of its own (under a longer path it is
// even sent first). The rule: every "KSUSS" value of the request counts;
// values that name no live session are ignored; values that name sessions
// of two different accounts name none. A planted value thus never turns a
// signed-in client's call into another account's: it is refused instead.
#pragma once

#include <string>
#include <vector>

#include "tests/support/test_server.h"

namespace fqpeer {

class AccountModule;
struct Request;

struct Session {
  enum class Kind {
    kNone,       // no "KSUSS" that names a live session
    kAccount,    // the session of `account`
    kAmbiguous,  // sessions of different accounts: none counts
  };
  Kind kind = Kind::kNone;
  std::string account;  // the account's uid (kAccount only)
};

// Every "KSUSS" value of the request's Cookie headers, in the order sent.
std::vector<std::string> sessionTokens(const fqtest::RecordedRequest& request);

// The session of a request by the account service's live sessions (none
// without an account service).
Session sessionOf(const Request& request, const AccountModule* accounts);

}  // namespace fqpeer
