// The program signed in to an account of a started local service peer, as
// its sign-in screen leaves it: a session the peer's account service issued,
// as the session cookie "KSUSS" of the process's cookie store under the
// setting "sessionCookieDomain" (HttpOnly, as the account kit sets it), so
// that every call of the client to the peer's hosts carries it. (The user
// default "wendrel_uid" the sign-in screen also sets is the test's to set.)
#pragma once

#include <string>

#include "platform/foundation/settings.h"
#include "platform/network/cookie_storage.h"
#include "tools/peer/account_module.h"
#include "tools/peer/peer.h"

namespace fqtest {

// The session token; "" when the peer has no account service. An account
// the peer does not know is made (AccountModule::sessionForTesting). A
// session is issued only when the store does not already hold one of this
// account's (so that a test pumping many calls keeps one session).
inline std::string SignInOnPeer(fqpeer::Peer& peer, const std::string& uid = "10001") {
  auto accounts = peer.module<fqpeer::AccountModule>("account");
  if (!accounts) return {};
  if (!accounts->accountByUid(uid)) accounts->sessionForTesting(uid);
  auto& jar = platform::network::CookieStorage::shared();
  const std::string domain = platform::foundation::Settings::stringForKey("sessionCookieDomain");
  std::string token;
  for (const auto& c : jar.cookies())
    if (c.name == "KSUSS" && c.domain == domain && c.path == "/") {
      auto held = accounts->sessionAccount(c.value);
      if (held && held->uid == uid) token = c.value;
    }
  if (token.empty()) {
    token = accounts->issueSession(uid);
    platform::network::Cookie c;
    c.name = "KSUSS";
    c.value = token;
    c.domain = domain;
    c.path = "/";
    c.HTTPOnly = true;
    jar.setCookie(c);
  }
  return token;
}

}  // namespace fqtest
