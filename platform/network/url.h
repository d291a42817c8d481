// Absolute URLs as the URL loading system reads them (parsed by libcurl's URL
// parser). Value type; thread-safe to copy.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::network {

class URL {
 public:
  // Parses an absolute URL ("scheme://host[:port]/path?query#fragment").
  // Answers nothing for a text that is not an absolute URL. Any scheme is
  // accepted here; whether it can be loaded is decided when it is sent.
  static std::optional<URL> parse(std::string_view text);

  // The URL as given, normalised by the parser (scheme lower-case, "/" for
  // an empty path); the host keeps its letter case here (see host()).
  const std::string& absoluteString() const { return absolute_; }
  const std::string& scheme() const { return scheme_; }
  // Host without brackets for IPv6 literals; lower-case.
  const std::string& host() const { return host_; }
  // The explicit port, or the scheme's default (80, 443), or -1.
  int port() const { return port_; }
  // "/" when the URL has no path.
  const std::string& path() const { return path_; }
  // The query without "?"; empty when absent.
  const std::string& query() const { return query_; }
  bool isHTTPS() const { return scheme_ == "https"; }
  bool isHTTP() const { return scheme_ == "http" || scheme_ == "https"; }
  // Resolves a reference (such as a Location header) against this URL.
  std::optional<URL> resolve(std::string_view reference) const;

 private:
  static std::optional<URL> fromHandle(void* curlu);
  std::string absolute_, scheme_, host_, path_, query_;
  int port_ = -1;
};

}  // namespace platform::network
