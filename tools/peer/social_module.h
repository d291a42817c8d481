// The social open API and the web geocoder as the peer serves them:
//   KS_API_HOST       "/social/api/2.0/user/info" (GET), "/social/api/2.0/share",
//                     "/share/upload", "/share_batch", "/share_batch/upload",
//                     "/social/oauth/2.0/token" (grant_type media_token or ksuss),
//                     "/social/api/2.0/share/back/url", "/share/statistics",
//                     "/social/api/statistics/activate_widget" (POST),
//                     "/social/oauth/2.0/authorize" (POST form: the sign-in page
//                     data/social/authorize.html, over TLS only, with a state of
//                     its own), "/social/oauth/2.0/authorize/login" (its form: the
//                     platform's user and password "pw-<user>"; a redirect with
//                     a code and the state), "/social/oauth/2.0/authorize/back"
//                     (a code with the state it was issued for: a new token
//                     record handed to the plain-HTTP success address
//                     "/social/oauth/2.0/login_success#<record>"; another state
//                     or a used code is ignored with a page of its own), "/social/oauth/2.0/receiver" (GET over TLS only: the
//                     Weibo sign-on's redirect, answering {"access_token", "uid",
//                     "state"} as it was handed them, the state echoed unchanged),
//                     and the pictures "/social/media/<file>" of data/social/.
//                     Plain HTTP and TLS on one port: the setting is the http form.
//   KS_GEOCODER_HOST  "/geocoder/v2/" (GET; "ak" must be KS_GEOCODER_AK): a
//                     "location" "lat,lng" in the demo town is named as the
//                     town's reverse geocoding names it (TownAddressAt), one
//                     elsewhere by data/social/geocoder.json
// It checks "client_id" against KS_API_KEY, reads the Base64 values of
// "encode"=base64 requests and checks "sign" (MD5 of the text pairs sorted by
// lower-case key, then the session secrets) against the tokens it issued.
// Errors are {"error_code", "error_msg"}. Any thread.
// States, codes, access tokens, session keys and secrets are drawn from
// ModuleContext::secrets (the system's random source). What it keeps is bounded: the latest
// kCallLimit calls within kCallBytes (files included), the latest kTokenLimit
// token records and kAuthorizationLimit pending authorisations.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tools/peer/peer.h"
#include "tools/peer/town.h"

namespace fqpeer {

// The page with each mark of `fields` ("{{user}}") replaced by its value,
// HTML-escaped, in one pass: inserted text is never searched for marks.
std::string fillTemplate(const std::string& page, const std::map<std::string, std::string>& fields);

class SocialModule : public Module {
 public:
  static constexpr size_t kCallLimit = 256;
  static constexpr size_t kCallBytes = 8u << 20;
  static constexpr size_t kTokenLimit = 4096;
  static constexpr size_t kAuthorizationLimit = 1024;

  std::string name() const override { return "social"; }
  void attach(const ModuleContext& context) override;
  std::vector<Host> hosts() const override {
    return {Host::plainAndTLS("KS_API_HOST"), Host("KS_GEOCODER_HOST")};
  }
  Reply answer(const Request& request) override;

  // One request as the module read it: path and parameters after Base64.
  struct Call {
    std::string path;
    std::map<std::string, std::string> params;
    std::vector<FormPart> files;
    bool signedCall = false;
  };
  std::vector<Call> calls() const;
  // What the module keeps now: bytes of the recorded calls, token records,
  // pending authorisations.
  size_t recordedBytes() const;
  size_t tokenCount() const;
  size_t authorizationCount() const;

  // Issues a token record for a platform as the token path would
  // ("access_token", "expires_in", "session_key", "session_secret",
  // "social_uid", "name", "media_uid", "media_type").
  nlohmann::json issueToken(const std::string& mediaType, long expiresIn = 2592000);
  // Session-token values the exchange knows, with the platforms they hold.
  void addKsuss(const std::string& ksuss, std::vector<std::string> mediaTypes);
  // The next request of that path gets this answer instead (scripted
  // non-JSON or error answers), in order.
  void script(const std::string& path, Reply reply);
  // The town the geocoder names places of (read from "town/town.json" at
  // the first geocoder call unless set; nullptr: none).
  void setTown(std::shared_ptr<const Town> town);

 private:
  Reply api(const Request& request);
  Reply authorizePage(const Request& request);
  Reply signInPage(const std::string& state, const std::string& mediaType, const std::string& user,
                   const std::string& error);
  Reply signIn(const Request& request);
  Reply codeBack(const Request& request);
  Reply receiver(const Request& request);
  Reply geocoder(const Request& request);
  nlohmann::json issueTokenLocked(const std::string& mediaType, long expiresIn);
  // 32 hexadecimal digits of the module's secrets.
  std::string randomHex();
  void recordLocked(Call call);

  struct Token {
    std::string secret;
    std::string mediaType;
    nlohmann::json record;
  };
  void keepTokenLocked(const std::string& key, Token token);
  mutable std::mutex mu_;
  bool townSet_ = false;
  std::shared_ptr<const Town> town_;
  std::map<std::string, Token> tokens_;  // by session key
  std::deque<std::string> tokenOrder_;   // oldest first
  std::map<std::string, std::vector<std::string>> ksuss_;
  std::map<std::string, std::deque<Reply>> scripts_;
  std::deque<Call> calls_;  // oldest first
  size_t callBytes_ = 0;
  int issued_ = 0;
  // Authorisation pages handed out, by their state: the platform, and once
  // its user signed in, the user and the code issued.
  struct Authorization {
    std::string mediaType, user, code;
  };
  std::map<std::string, Authorization> authorizations_;
  std::deque<std::string> authorizationOrder_;  // oldest first
  int links_ = 0;
};

}  // namespace fqpeer
