// A plain GET by libcurl for tests that read a server's answer directly.
#pragma once

#include <curl/curl.h>

#include <string>

namespace fqtest {

// The body of `url` ("" when nothing came); `result` gets libcurl's code.
// `cookie` is sent as the "Cookie" header when given ("KSUSS=...").
inline std::string HttpGet(const std::string& url, CURLcode* result = nullptr, long timeoutMs = 5000,
                           const std::string& cookie = {}) {
  std::string body;
  CURL* c = curl_easy_init();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  if (!cookie.empty()) curl_easy_setopt(c, CURLOPT_COOKIE, cookie.c_str());
  curl_easy_setopt(
      c, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t n, void* out) {
        static_cast<std::string*>(out)->append(data, size * n);
        return size * n;
      });
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, timeoutMs);
  const CURLcode rc = curl_easy_perform(c);
  curl_easy_cleanup(c);
  if (result) *result = rc;
  return body;
}

}  // namespace fqtest
