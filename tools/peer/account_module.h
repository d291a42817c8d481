// The account service as the peer serves it:
//   PEXO_CERT_HOST  (TLS) "/sslcrypt/get_last_cert" answers {"cert": PEM} of
//                   data/account/login-cert.pem
//   PEXO_STATS_HOST "/v.gif" records each ping's query and answers a 1x1 GIF
// It holds the private keys of the test certificates (data/account/
// <name>-key.pem for "userinfo", "login_action" and "login") and opens what
// clients encrypt to them. Any thread.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tools/peer/peer.h"

namespace fqpeer {

class AccountModule : public Module {
 public:
  std::string name() const override { return "account"; }
  std::vector<Host> hosts() const override {
    return {Host::secure("PEXO_CERT_HOST"), Host("PEXO_STATS_HOST")};
  }
  Reply answer(const Request& request) override;

  // Pings received, each its query pairs in order (values decoded).
  std::vector<std::vector<std::pair<std::string, std::string>>> pings() const;

  // Opens one RSA block with the private key of certificate `key`
  // ("userinfo", "login_action", "login"): PKCS #1 v1.5, or raw RSA with the
  // leading zero bytes removed. Nothing when it does not open.
  std::optional<std::string> openBlock(const std::string& key, const std::string& block, bool raw = false) const;
  // Opens a "userinfo" value: Base64 of a JSON list of Base64 blocks, each
  // opened with the userinfo key and joined. Nothing when any part fails.
  std::optional<std::string> openUserinfo(const std::string& userinfo) const;

 private:
  mutable std::mutex mu_;
  std::vector<std::vector<std::pair<std::string, std::string>>> pings_;
};

}  // namespace fqpeer
