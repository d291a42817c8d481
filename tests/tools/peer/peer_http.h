// One HTTP exchange with a started peer over loopback, as a client sends
// it: a GET, a POST of a body of a type, or a multipart POST of parts, with
// a "Cookie" header; and the set-up the peer tests share: a peer of its own
// on its own ports over a fresh state folder, and an account's session.
#pragma once

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/peer/account_module.h"
#include "tools/peer/peer.h"

namespace fqpeer::testing {

struct Answer {
  long status = 0;
  std::string body;
  nlohmann::json json() const { return nlohmann::json::parse(body, nullptr, false); }
  // The service's refusal text ("" for an answer).
  std::string errMsg() const {
    const nlohmann::json j = json();
    if (!j.is_object() || !j.contains("result") || !j["result"].is_object()) return {};
    return j["result"].value("errMsg", "");
  }
};

// A part of a multipart POST: the file at `path`, or else `data` sent as
// the file `filename`.
struct Part {
  std::string name;
  std::string path;
  std::string filename = {};
  std::string data = {};
};

struct Send {
  std::string post;  // a POST's body; a GET when empty
  std::string type;    // the body's; a form when empty
  std::string cookie;  // "KSUSS=..."
  std::vector<Part> parts = {};  // a multipart POST when given (then `post` is not sent)
};

inline Answer fetch(const std::string& url, const Send& send = {}) {
  Answer a;
  CURL* c = curl_easy_init();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(
      c, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t n, void* out) {
        static_cast<std::string*>(out)->append(data, size * n);
        return size * n;
      });
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &a.body);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, 20000L);
  curl_slist* headers = nullptr;
  curl_mime* mime = nullptr;
  if (!send.cookie.empty()) curl_easy_setopt(c, CURLOPT_COOKIE, send.cookie.c_str());
  if (!send.parts.empty()) {
    mime = curl_mime_init(c);
    for (const Part& p : send.parts) {
      curl_mimepart* part = curl_mime_addpart(mime);
      curl_mime_name(part, p.name.c_str());
      if (!p.path.empty()) {
        curl_mime_filedata(part, p.path.c_str());
      } else {
        curl_mime_filename(part, p.filename.c_str());
        curl_mime_data(part, p.data.data(), p.data.size());
      }
    }
    curl_easy_setopt(c, CURLOPT_MIMEPOST, mime);
  } else if (!send.post.empty()) {
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, send.post.c_str());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(send.post.size()));
    const std::string type = send.type.empty() ? "application/x-www-form-urlencoded" : send.type;
    headers = curl_slist_append(headers, ("Content-Type: " + type).c_str());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
  }
  curl_easy_perform(c);
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &a.status);
  curl_mime_free(mime);
  curl_slist_free_all(headers);
  curl_easy_cleanup(c);
  return a;
}

// The "Cookie" a client signed in to account `uid` on `peer` sends.
inline std::string sessionCookie(const Peer& peer, const std::string& uid) {
  return "KSUSS=" + peer.module<AccountModule>("account")->sessionForTesting(uid);
}

// An empty state folder of the running test, named `prefix`, the process
// and the test.
inline std::filesystem::path freshStateDir(const std::string& prefix) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() /
      (prefix + "-" + std::to_string(::getpid()) + "-" +
       ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::filesystem::remove_all(dir);
  return dir;
}

// A peer of `options` started on ports of its own.
inline std::unique_ptr<Peer> startPeer(const Options& options) {
  auto p = std::make_unique<Peer>(options);
  EXPECT_TRUE(p->start());
  return p;
}

}  // namespace fqpeer::testing
