// The account service's web side as the peer serves it:
//   PEXO_MOBILE_HOST "/wendrel/login" and every page path: the login page;
//                    "/wendrel/client" the "<client>" result of a web sign-in
//                    for an account ("uid", "name"; "code" for a failed one).
//   PEXO_CONFIG_HOST the configuration file ("/static/apppexo/conf/config.txt",
//                    "/export/pexo/pexo-config.txt"): each fetch's "cdnversion"
//                    and "di" recorded; the file set by the test, else
//                    data/account_pages/config.json. "/desc/<name>" the
//                    descriptor of a page ({"version", "download_url",
//                    "hash": MD5 of its text}), "/page/<name>" its text.
// Any thread.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tools/peer/peer.h"

namespace fqpeer {

class AccountPagesModule : public Module {
 public:
  std::string name() const override { return "account_pages"; }
  std::vector<Host> hosts() const override { return {Host("PEXO_MOBILE_HOST"), Host("PEXO_CONFIG_HOST")}; }
  void attach(const ModuleContext& context) override { context_ = context; }
  Reply answer(const Request& request) override;

  // The configuration file answered from now on (JSON or any text).
  void setConfig(std::string text);
  // A page module: its descriptor's version and the page text. hash, when
  // given, replaces the text's MD5 in the descriptor.
  void setPage(const std::string& name, int64_t version, std::string text, std::optional<std::string> hash = {});
  void removePage(const std::string& name);
  // Back to the fixture file, no pages and no records.
  void reset();
  // The configuration fetches: "cdnversion" and "di" of each.
  struct ConfigFetch {
    std::string cdnversion, di;
  };
  std::vector<ConfigFetch> configFetches() const;
  // Page downloads ("/page/<name>") in order.
  std::vector<std::string> pageDownloads() const;
  // The "<client>" text of a complete or failed sign-in.
  static std::string clientResult(const std::string& uid, const std::string& displayname, int errorCode = 0);

 private:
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
};

}  // namespace fqpeer
