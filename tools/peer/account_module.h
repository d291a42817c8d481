// The account service as the peer serves it:
//   PEXO_CERT_HOST    (TLS) "/sslcrypt/get_last_cert" answers {"cert": PEM} of
//                     data/account/login-cert.pem
//   PEXO_STATS_HOST   "/v.gif" records each ping's query and answers a 1x1 GIF
//   PEXO_ACCOUNT_HOST the login API ("/v2/pexo/..."): every form checked for
//                     "sig" (MD5 of the sorted "k=v&" pairs, "sign_key=" and
//                     PEXO_APP_KEY); "userinfo" opened with the userinfo key
//                     and answered AES-128 under its "key"; the captcha PNG
//                     ("/cgi-bin/genimage?<vcodestr>") and the WeChat start
//                     page; the OAuth start "/ardelin/account/startlogin" of
//                     the social sign-ins (display=native, type, tpl, u, act
//                     checked) answers a form posting to that network's
//                     authorisation page (AccountPagesModule) with a state
//                     of its own; a code coming back to
//                     "/ardelin/account/oauthcallback" with a state it
//                     handed out and the code the network's page issued for
//                     that state (once) turns into the "<client>" result of
//                     the network user's account, any other is refused; the
//                     Weibo single sign-on "/ardelin/account/ssologin" (tpl,
//                     type 2, act, and an access token added for the osuid)
//                     answers the "<client>" result of that Weibo user. Also
//                     served on 127.0.0.2 to .4 at its port (the fallback
//                     addresses). Over TLS when setAccountHostSecure is set.
//   PEXO_DEVICE_HOST  (TLS) "/vellid/device/{reg,login,forcereg}"
//   PEXO_AVATAR_HOST  "/sys/history", "/sys/portrait/hotitemlist", "/sys/sethotitem"
// Session tokens, OAuth states and codes, SMS codes and dynamic passwords
// and device tokens come from ModuleContext::secrets (the system's random
// source). The user ids are counted; "ptoken", "stoken", the voice "authsid"
// and the "ubi" are made of them: no call takes the first three, and the
// "ubi" signs in only with the account's password.
// Accounts, SMS codes and device tokens live in the module; tests read and
// script them. A password is kept only as its digest (PBKDF2-HMAC-SHA256,
// kPasswordRounds rounds, a random salt each; an older peer's digest is
// taken and replaced at the account's next sign-in), but the fixtures' and
// addAccount's. With a state file (Options::stateDir) the accounts (their
// password digests), their sessions (as SHA-256 digests of
// the tokens), voice prints and SMS sign-ins are read from it at start and
// written to it on each change, so that a later peer on the same folder
// signs the same accounts in. The accounts of data/account/accounts.json are there from the
// start (the demo accounts a person signs in with). It holds the private keys of the test certificates (data/
// account/<name>-key.pem for "userinfo", "login_action" and "login"). Any thread.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tools/peer/peer.h"

namespace fqpeer {

class AccountModule : public Module {
 public:
  AccountModule();
  ~AccountModule() override;
  std::string name() const override { return "account"; }
  std::vector<Host> hosts() const override {
    return {Host::secure("PEXO_CERT_HOST"), Host("PEXO_STATS_HOST"),
            Host("PEXO_ACCOUNT_HOST", {}, secureAccountHost_), Host::secure("PEXO_DEVICE_HOST"),
            Host("PEXO_AVATAR_HOST")};
  }
  // The Weibo single sign-on takes this access token for this Weibo user id.
  void addWeiboToken(const std::string& osuid, const std::string& token);
  // Before the peer starts: the account host is served over TLS.
  void setAccountHostSecure(bool on) { secureAccountHost_ = on; }
  void attach(const ModuleContext& context) override;
  Reply answer(const Request& request) override;

  // Pings received, each its query pairs in order (values decoded).
  std::vector<std::vector<std::pair<std::string, std::string>>> pings() const;

  // Opens one RSA block with the private key of certificate `key`
  // ("userinfo", "login_action", "login"): PKCS #1 v1.5, or raw RSA with the
  // leading zero bytes removed. Nothing when it does not open.
  std::optional<std::string> openBlock(const std::string& key, const std::string& block, bool raw = false) const;
  // Opens a "userinfo" value: Base64 of a JSON list of Base64 blocks, each
  // opened with the userinfo key (or else each with the login key) and
  // joined. Nothing when any part fails.
  std::optional<std::string> openUserinfo(const std::string& userinfo) const;
  // The same with the key of one certificate.
  std::optional<std::string> openUserinfoWith(const std::string& key, const std::string& userinfo) const;
  // Opens a stored login-action password (256 hex digits, raw RSA).
  std::optional<std::string> openLoginActionPassword(const std::string& hex) const;

  // ---- accounts
  struct Account {
    std::string uid, username, password, displayname, phone;
    bool needCaptcha = false;      // a login or registration must carry the captcha
    bool ambiguous = false;        // a login without isphone answers errno 18
    bool incomplete = false;       // answers leave "displayname" out
    std::string actionUrl;         // a login answers "action" "url"
    // The digest of the password (passwordDigest): of every account but
    // those of the fixtures and of addAccount, whose `password` is known.
    std::string passwordHash;
  };
  // The digest kept of a password: "pbkdf2-sha256:<rounds>:<salt>:<key>",
  // PBKDF2-HMAC-SHA256 of `rounds` rounds, a random 16-byte salt (hex),
  // a 32-byte key (hex).
  static std::string passwordDigest(const std::string& password, int rounds, Secrets& secrets);
  // Whether a password matches a digest of that form or of an older peer's
  // ("pbkdf2-sha256:2000:<key>", salted with the uid). Never an empty one.
  static bool digestMatches(const std::string& digest, const std::string& uid, const std::string& password);
  // Whether a digest is of the current form with at least `rounds` rounds.
  static bool digestIsCurrent(const std::string& digest, int rounds);
  // Adds (or replaces) an account; "ks-<uid>" is taken as a session token of
  // it (tests that play a signed-in user), its other tokens are "pt-<uid>",
  // "st-<uid>".
  Account addAccount(Account account);
  // For tests that play a signed-in user: `token` ("ks-<uid>" when empty)
  // taken as a session of the account uid (made, as addAccount makes it,
  // when there is none); answers the token. Nothing else issues a token
  // anyone can work out.
  std::string sessionForTesting(const std::string& uid, const std::string& token = {});
  // A new session token of an account ("ks-" and 32 hexadecimal digits of
  // the system's random source), as every sign-in issues one; the latest
  // 4,096 are taken.
  std::string issueSession(const std::string& uid);
  // The account a session token belongs to.
  std::optional<Account> sessionAccount(const std::string& ksuss) const;
  std::optional<Account> account(const std::string& username) const;
  std::optional<Account> accountByUid(const std::string& uid) const;
  // The last SMS code / dynamic password sent to a phone number.
  std::optional<std::string> smsCode(const std::string& phone) const;
  std::optional<std::string> dynamicPassword(const std::string& phone) const;
  // The service has received this upward SMS: the next check registers it.
  void markSMSReceived(const std::string& content);
  // The code shown in the captcha of a vcodestr.
  static std::string captchaCode(const std::string& vcodestr) { return "c" + vcodestr.substr(vcodestr.size() > 2 ? 3 : 0); }
  // Registrations of a device answer 104 until a forced one comes.
  void requireForcedRegistration(bool on);
  static std::string forceRegToken() { return "f+t/=1&x"; }
  std::vector<std::string> deviceTokens() const;
  // The opened "userinfo" of the last request to a path (null when none).
  nlohmann::json lastUserinfo(const std::string& path) const;
  // The addresses (127.0.0.2 ...) that fallback requests came to, in order.
  std::vector<std::string> fallbackHits() const;
  // The fallback addresses close every connection without an answer.
  void refuseFallbacks(bool on);
  // Forgets fallback hits, opened userinfos and the scripted switches.
  void clearState();
  int64_t luckNumber(const std::string& uid) const;

  // ---- the account pages' sign-in (AccountPagesModule)
  // A network's authorisation page signed `user` in for an OAuth state this
  // module handed out: the code it sends back, the only one the callback
  // takes for that state (once). Empty for a state not handed out.
  std::string issueOAuthCode(const std::string& state, const std::string& user);
  // The account of a user name (or phone) and its password; nothing when
  // they do not match.
  std::optional<Account> checkPassword(const std::string& user, const std::string& password);
  // Sends a new dynamic password to a phone (dynamicPassword reads it).
  void sendDynamicPassword(const std::string& phone);
  // The account of a phone and its dynamic password, made on its first
  // sign-in; the password is used up. Nothing when it does not match.
  std::optional<Account> checkDynamicPassword(const std::string& phone, const std::string& code);
  // A new account; nothing when the name is taken.
  std::optional<Account> registerAccount(const std::string& user, const std::string& password);
  // Sets a new password with the phone's dynamic password (used up); false
  // when no account has that phone or the code does not match.
  bool resetPassword(const std::string& phone, const std::string& code, const std::string& password);
  // AES-128-CBC of the space-filled text, IV the key reversed, as Base64.
  static std::string aesEncrypt(const std::string& key, const std::string& plain);
  static std::optional<std::string> aesDecrypt(const std::string& key, const std::string& base64);
  // The signature the service expects of these form fields.
  static std::string signature(const std::vector<std::pair<std::string, std::string>>& fields);

 private:
  Reply answerRequest(const Request& request);
  Reply accountAnswer(const Request& request);
  // Writes the state file when something kept changed (no lock held).
  void saveIfChanged();
  // Saves what changed when it goes: made before the lock is taken, so the
  // state is written once the lock is released.
  struct SaveOnReturn {
    AccountModule* module;
    ~SaveOnReturn() { module->saveIfChanged(); }
  };
  // At attach; false when the state held something it could not take.
  bool restore(const nlohmann::json& state);
  static std::string sessionKey(const std::string& token);
  Reply oauthStart(const Request& request);
  Reply oauthCallback(const Request& request);
  Reply weiboSignOn(const Request& request);
  Reply socialAccountResult(const std::string& username, const std::string& displayname);  // under mu_
  Reply deviceAnswer(const Request& request);
  Reply avatarAnswer(const Request& request);
  Reply login(const Request& request, const std::map<std::string, std::string>& form);
  Reply registration(const Request& request, const std::map<std::string, std::string>& form);
  Reply voice(const Request& request, const std::map<std::string, std::string>& form);
  Reply centre(const Request& request, const std::map<std::string, std::string>& form);
  nlohmann::json fields(const Account& a);  // issues a session; under mu_
  std::string issueSessionLocked(const std::string& uid);
  // Whether the password is the account's; an older digest it matches is
  // replaced by a current one (to be saved). Under mu_.
  bool passwordMatchesLocked(const std::string& uid, const std::string& password);
  std::optional<Account> byKsuss(const std::string& ksuss) const;  // under mu_
  std::optional<Account> byName(const std::string& name) const;    // under mu_
  Account create(const std::string& username, const std::string& password, const std::string& phone);  // under mu_

  mutable std::mutex mu_;
  std::mutex saveMu_;   // one writer of the state file at a time; taken before mu_
  bool dirty_ = false;  // something the state file keeps changed
  std::vector<std::vector<std::pair<std::string, std::string>>> pings_;
  std::map<std::string, Account> accounts_;  // by uid
  std::map<std::string, std::string> smsCodes_, dpass_, deviceTokens_, userinfoKeys_;
  std::map<std::string, std::string> oauthStates_;  // state handed out → OAuth type
  std::map<std::string, std::pair<std::string, std::string>> oauthCodes_;  // state → code, user
  std::map<std::string, std::string> weiboTokens_;  // osuid → access token
  std::map<std::string, nlohmann::json> lastUserinfo_;
  std::map<std::string, std::string> voiceHashes_;
  std::map<std::string, int64_t> luck_;
  std::set<std::string> receivedSMS_;
  std::map<std::string, std::string> smsAccounts_;  // content → uid
  std::vector<std::string> fallbackHits_;
  bool forceRequired_ = false;
  bool refuseFallbacks_ = false;
  bool secureAccountHost_ = false;  // set before the peer starts
  int counter_ = 0;
  std::map<std::string, std::string> sessions_;  // sessionKey(token) → uid
  std::deque<std::string> sessionOrder_;
  std::vector<std::unique_ptr<fqtest::TestServer>> fallbacks_;
};

}  // namespace fqpeer
