// One HTTP exchange with a started peer over loopback, as a client sends
// it: a GET, or a POST of a body of a type, with a "Cookie" header.
#pragma once

#include <curl/curl.h>

#include <string>

#include <nlohmann/json.hpp>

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

struct Send {
  std::string post;  // a POST's body; a GET when empty
  std::string type;    // the body's; a form when empty
  std::string cookie;  // "KSUSS=..."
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
  if (!send.cookie.empty()) curl_easy_setopt(c, CURLOPT_COOKIE, send.cookie.c_str());
  if (!send.post.empty()) {
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, send.post.c_str());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(send.post.size()));
    const std::string type = send.type.empty() ? "application/x-www-form-urlencoded" : send.type;
    headers = curl_slist_append(headers, ("Content-Type: " + type).c_str());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
  }
  curl_easy_perform(c);
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &a.status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(c);
  return a;
}

}  // namespace fqpeer::testing
