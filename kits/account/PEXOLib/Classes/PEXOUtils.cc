#include "kits/account/PEXOLib/Classes/PEXOUtils.h"

#include "kits/common/NSString_UrlEncode.h"
#include "kits/account/PEXOLib/Classes/NSData_AES.h"
#include "kits/account/PEXOLib/Classes/NSString_PEXO.h"
#include "platform/device/device_profile.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/text.h"
#include "platform/network/url.h"
#include "platform/security/crypto.h"

using platform::foundation::Bytes;
namespace fnd = platform::foundation;
namespace text = platform::foundation::text;

namespace {

// The parts of an absolute address: scheme, authority (host[:port]) and path.
struct Parts {
  std::string scheme, host, port, path;
};

std::optional<Parts> split(const std::string& url) {
  auto parsed = platform::network::URL::parse(url);
  size_t sep = url.find("://");
  if (!parsed || sep == std::string::npos || parsed->host().empty()) return std::nullopt;
  Parts p;
  p.scheme = parsed->scheme();
  p.host = parsed->host();
  size_t start = sep + 3;
  size_t end = url.find_first_of("/?#", start);
  std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
  if (size_t at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
  if (size_t colon = authority.rfind(':'); colon != std::string::npos && authority.find(']', colon) == std::string::npos)
    p.port = authority.substr(colon + 1);
  if (end != std::string::npos && url[end] == '/') {
    size_t stop = url.find_first_of("?#", end);
    p.path = url.substr(end, stop == std::string::npos ? std::string::npos : stop - end);
  }
  return p;
}

std::string hostAndPort(const Parts& p) { return p.port.empty() ? p.host : p.host + ":" + p.port; }

bool endsWithHtml(const std::string& s, bool anyCase) {
  if (s.size() < 5) return false;
  std::string tail = s.substr(s.size() - 5);
  return (anyCase ? text::asciiLower(tail) : tail) == ".html";
}

// True for a relative path whose every component names a file or folder
// (no empty, "." or ".." component, no backslash or NUL).
bool isPlainRelativePath(const std::string& path) {
  if (path.empty() || path.find('\\') != std::string::npos || path.find('\0') != std::string::npos) return false;
  for (const auto& c : text::split(path, "/"))
    if (c.empty() || c == "." || c == "..") return false;
  return true;
}

std::optional<std::string> underKitFolder(const std::string& relative) {
  if (!isPlainRelativePath(relative)) return std::nullopt;
  return PEXOUtils::defaultPEXOPath() + "/" + relative;
}

}  // namespace

Bytes PEXOUtils::paddingBlock(Bytes data) {
  if (size_t rest = data.size() % 16) data.resize(data.size() + 16 - rest, 0);
  return data;
}

std::optional<std::string> PEXOUtils::encryptDeviceId_withSecretKey(const std::string& deviceId,
                                                                    const std::string& secret) {
  std::string base64 = platform::security::base64Encode(platform::security::view(deviceId));
  std::string plain = base64 + "." + NSString_PEXO::md5Encrypt(base64 + secret);
  Bytes padded = paddingBlock(Bytes(plain.begin(), plain.end()));
  std::string key = NSString_PEXO::md5Encrypt(secret).substr(0, 16);
  return NSData_AES::AES128EncryptWithKey_iv(padded, key, NSString_PEXO::reverse(key));
}

std::string PEXOUtils::deviceInfo() {
  auto p = platform::device::DeviceProfile::current();
  using NSString_UrlEncode::urlEncode;
  return "os_version=" + urlEncode(p.systemVersion) + "&os_type=" + urlEncode(p.systemName) +
         "&brand_model=" + urlEncode(p.model);
}

std::string PEXOUtils::defaultPEXOPath() { return fnd::Sandbox::libraryPath() + "/pexo"; }

std::optional<std::string> PEXOUtils::moduleIdForURL(const std::string& url) {
  auto p = split(url);
  if (!p) return std::nullopt;
  std::string path = p->path;
  if (path.size() >= 5 && !endsWithHtml(path, true)) path += ".html";
  return hostAndPort(*p) + path;
}

std::optional<std::string> PEXOUtils::pathForModuleId(const std::optional<std::string>& moduleId) {
  if (!moduleId) return std::nullopt;
  std::string id = *moduleId;
  if (!isPlainRelativePath(id)) return std::nullopt;
  if (id.size() >= 5 && !endsWithHtml(id, true)) id += ".html";
  return underKitFolder(id);
}

std::optional<std::string> PEXOUtils::pathForURL(const std::optional<std::string>& url) {
  if (!url) return std::nullopt;
  auto p = split(*url);
  if (!p) return std::nullopt;
  std::string relative = hostAndPort(*p);
  std::string path = p->path;
  if (!path.empty() && path != "/") {
    if (path.front() != '/') return std::nullopt;
    relative += path;
  }
  if (!isPlainRelativePath(relative)) return std::nullopt;
  if (!endsWithHtml(relative, false)) relative += ".html";
  return underKitFolder(relative);
}

std::string PEXOUtils::bundleModuleNameForModuleId(const std::string& moduleId) {
  auto parts = text::split(moduleId, "/");
  if (!parts.empty() && endsWithHtml(parts.back(), false)) parts.back().resize(parts.back().size() - 5);
  return text::join(parts, "_");
}

std::string PEXOUtils::bundleModuleNameForURL(const std::string& url) {
  auto p = split(url);
  std::string path = p ? p->path : url;
  std::string last = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
  if (last.size() < 5) return last;
  if (endsWithHtml(last, true)) last.resize(last.size() - 5);
  return last;
}

std::optional<std::string> PEXOUtils::purifyURL(const std::string& url) {
  auto p = split(url);
  if (!p || p->scheme.empty()) return std::nullopt;
  return p->scheme + "://" + hostAndPort(*p) + p->path;
}

namespace {
// The nine fields both login classes have.
template <typename To, typename From>
std::shared_ptr<To> withSharedFields(const std::shared_ptr<From>& from) {
  if (!from) return nullptr;
  auto to = std::make_shared<To>();
  to->uname = from->uname;
  to->ksuss = from->ksuss;
  to->ptoken = from->ptoken;
  to->stoken = from->stoken;
  to->displayname = from->displayname;
  to->uid = from->uid;
  to->oauthType = from->oauthType;
  to->app = from->app;
  to->os_headImgURLString = from->os_headImgURLString;
  return to;
}
}  // namespace

std::shared_ptr<PEXOTOLoginModel> PEXOUtils::transferLoginModelFromAPIModel(
    const std::shared_ptr<PEXOLoginModel>& m) {
  return withSharedFields<PEXOTOLoginModel>(m);
}

std::shared_ptr<PEXOLoginModel> PEXOUtils::apiModelFromTransferLoginModel(
    const std::shared_ptr<PEXOTOLoginModel>& t) {
  return withSharedFields<PEXOLoginModel>(t);
}
