/*
 * Works out which account a request acts for from its Cookie headers. sessionTokens collects the
 * raw KSUSS values, and sessionOf looks each one up in the account module and folds the results
 * into a single Session. Neither keeps state between requests.
 */
#include "tools/peer/session.h"

#include <string_view>

#include "tools/peer/account_module.h"
#include "tools/peer/peer.h"

namespace fqpeer {

namespace {

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::vector<std::string> sessionTokens(const fqtest::RecordedRequest& request) {
  std::vector<std::string> out;
  for (const std::string& header : request.headerValues("Cookie")) {
    std::string_view rest(header);
    while (!rest.empty()) {
      const size_t semi = rest.find(';');
      const std::string_view pair = trimmed(rest.substr(0, semi));
      const size_t eq = pair.find('=');
      if (eq != std::string_view::npos && trimmed(pair.substr(0, eq)) == "KSUSS") {
        std::string_view value = trimmed(pair.substr(eq + 1));
        // A value may come in double quotes, which are not part of the token. The size test keeps
        // a lone quote as it is.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        out.emplace_back(value);
      }
      if (semi == std::string_view::npos) break;
      rest.remove_prefix(semi + 1);
    }
  }
  return out;
}

Session sessionOf(const Request& request, const AccountModule* accounts) {
  Session session;
  if (!accounts) return session;
  for (const std::string& token : sessionTokens(request.http)) {
    if (token.empty()) continue;
    std::optional<AccountModule::Account> a = accounts->sessionAccount(token);
    if (!a) continue;  // names no session: it acts for nobody
    if (session.kind == Session::Kind::kNone) {
      session.kind = Session::Kind::kAccount;
      session.account = a->uid;
    } else if (session.account != a->uid) {
      // One differing account settles the matter, so later tokens are not looked up. Several
      // tokens of the same account still give kAccount.
      return Session{Session::Kind::kAmbiguous, {}};
    }
  }
  return session;
}

}  // namespace fqpeer
