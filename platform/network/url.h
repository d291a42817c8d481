// Absolute URLs as the URL loading system reads them (parsed by libcurl's URL
// parser). Value type; thread-safe to copy.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::network {

// A web origin: scheme, host and port, the port being the scheme's default
// (80, 443) when none is written. Two addresses belong to one site only when
// all three are equal: http://h and https://h are two origins.
struct Origin {
  std::string scheme;  // lower-case
  std::string host;    // lower-case, IPv6 literals without brackets
  int port = -1;
  bool operator==(const Origin&) const = default;
  // "scheme://host:port" (brackets around an IPv6 literal).
  std::string serialization() const;
};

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
  // Whether a port is written in the address.
  bool hasExplicitPort() const { return explicitPort_; }
  // Resolves a reference (such as a Location header) against this URL.
  std::optional<URL> resolve(std::string_view reference) const;

  // This address's origin.
  Origin origin() const { return {scheme_, host_, port_}; }
  bool isSameOriginAs(const URL& other) const { return origin() == other.origin(); }

  // The origins of a configured web host ("http://h", "https://h:8443", with or
  // without a path) that count as that host: the origin as written and, for a
  // plain http host, its https form (the written port kept, else 443). An
  // https host has no http form. Empty for a text that is not an http(s) URL.
  static std::vector<Origin> originsOfHost(std::string_view hostSetting);
  // Whether url is an http(s) address whose whole origin is one of origins.
  static bool hasOriginIn(std::string_view url, const std::vector<Origin>& origins);

 private:
  static std::optional<URL> fromHandle(void* curlu);
  std::string absolute_, scheme_, host_, path_, query_;
  int port_ = -1;
  bool explicitPort_ = false;
};

}  // namespace platform::network
