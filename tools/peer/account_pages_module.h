// The account service's web side as the peer serves it:
//   PEXO_MOBILE_HOST "/wendrel/login" and every other page path: the login
//                    page (data/account_pages/login.html: password and SMS
//                    sign-in, registration, shared accounts, by its anchor);
//                    "/wendrel/getpass" the forgotten-password page;
//                    "/wendrel/static/{bridge.js,style.css}" what they load;
//                    "/wendrel/api/{login,sendcode,smslogin,reg,resetpass}"
//                    (POST forms) the pages' calls, checked against the
//                    account module's accounts: a sign-in answers a one-time
//                    ticket, "/wendrel/client?ticket=T" its "<client>"
//                    result (error_code 15 for a ticket not issued or used);
//                    "/wendrel/client" without ticket the "<client>" result
//                    of an account ("uid", "name"; "code" for a failed one)
//                    once a test turns that on (scriptClientResults), else
//                    error_code 15.
//   PEXO_CONFIG_HOST the configuration file ("/static/apppexo/conf/config.txt",
//                    "/export/pexo/pexo-config.txt"): each fetch's "cdnversion"
//                    and "di" recorded; the file set by the test, else
//                    data/account_pages/config.json. "/desc/<name>" the
//                    descriptor of a page ({"version", "download_url",
//                    "hash": MD5 of its text}), "/page/<name>" its text.
//   PEXO_BLACKLIST_*  (TLS but the QQ login page) the social networks'
//                    authorisation pages of the OAuth sign-in: a POST with
//                    response_type "code", client_id, state and a redirect_uri
//                    on the account host answers the network's sign-in form;
//                    with "user" and its password (oauthPassword) it redirects
//                    (302) to redirect_uri with "code" and "state".
// Any thread.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tools/peer/peer.h"

namespace fqpeer {

class AccountModule;

class AccountPagesModule : public Module {
 public:
  std::string name() const override { return "account_pages"; }
  std::vector<Host> hosts() const override {
    return {Host("PEXO_MOBILE_HOST"),
            Host("PEXO_CONFIG_HOST"),
            Host::secure("PEXO_BLACKLIST_QQ_OAUTH_HOST"),
            Host::secure("PEXO_BLACKLIST_RENREN_OAUTH_HOST"),
            Host::secure("PEXO_BLACKLIST_QQWEIBO_OAUTH_HOST"),
            Host("PEXO_BLACKLIST_QQ_LOGIN_HOST"),
            Host::secure("PEXO_BLACKLIST_WEIBO_OAUTH_HOST")};
  }
  void attach(const ModuleContext& context) override { context_ = context; }
  // The accounts the pages sign in to (before the peer starts).
  void useAccounts(std::weak_ptr<AccountModule> accounts) { accounts_ = std::move(accounts); }
  Reply answer(const Request& request) override;

  // The configuration file answered from now on (JSON or any text).
  void setConfig(std::string text);
  // A page module: its descriptor's version and the page text. hash, when
  // given, replaces the text's MD5 in the descriptor.
  void setPage(const std::string& name, int64_t version, std::string text, std::optional<std::string> hash = {});
  void removePage(const std::string& name);
  // Back to the fixture file, no pages and no records.
  void reset();
  // "/wendrel/client" without a ticket answers the result its query names:
  // for tests that play a finished sign-in. Off at start.
  void scriptClientResults(bool on);
  // The configuration fetches: "cdnversion" and "di" of each.
  struct ConfigFetch {
    std::string cdnversion, di;
  };
  std::vector<ConfigFetch> configFetches() const;
  // Page downloads ("/page/<name>") in order.
  std::vector<std::string> pageDownloads() const;
  // The "<client>" text of a complete or failed sign-in, with the session
  // token issued for it ("ks-<uid>" when none is given: the form of the
  // results tests install, which no account host takes unless a test added
  // that account).
  static std::string clientResult(const std::string& uid, const std::string& displayname, int errorCode = 0,
                                  const std::string& ksuss = {});
  // The same with the account's user name and, when given, the other
  // service's type.
  static std::string clientResultFor(const std::string& uid, const std::string& displayname,
                                     const std::string& uname, int errorCode, const std::string& osType,
                                     const std::string& ksuss = {});
  // The login result a page hands to the native side ("loginSucceed").
  static std::string loginResultXML(const std::string& uid, const std::string& displayname, const std::string& uname,
                                    const std::string& ksuss = {});

  // The authorisation page of an OAuth type of the account service's start
  // address ("1" RenRen, "2" Weibo, "4" QQ Weibo, "15" QQ): its host key and
  // path; nothing for another type.
  struct OAuthPage {
    std::string hostKey, path;
  };
  static std::optional<OAuthPage> oauthPage(const std::string& type);
  // The password a network's sign-in form takes for a user.
  static std::string oauthPassword(const std::string& user) { return "pw-" + user; }
  // A page holding one form that posts its hidden fields to action, with the
  // user and password fields when login is set and an error line when given.
  static std::string formPage(const std::string& id, const std::string& action,
                              const std::vector<std::pair<std::string, std::string>>& hidden, bool login,
                              const std::string& error = {});

 private:
  Reply authorize(const Request& request);
  Reply webAPI(const Request& request);
  Reply ticketResult(const std::string& ticket);
  std::string issueTicket(const std::string& uid);
  struct Page {
    int64_t version = 0;
    std::string text;
    std::optional<std::string> hash;
  };
  ModuleContext context_;
  mutable std::mutex mu_;
  std::optional<std::string> config_;
  std::map<std::string, Page> pages_;
  std::vector<ConfigFetch> fetches_;
  std::vector<std::string> downloads_;
  std::weak_ptr<AccountModule> accounts_;
  std::map<std::string, std::string> tickets_;  // ticket → uid
  bool scriptedClientResults_ = false;
};

}  // namespace fqpeer
