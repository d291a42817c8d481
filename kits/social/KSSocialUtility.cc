#include "kits/social/KSSocialUtility.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "platform/device/device_profile.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/text.h"
#include "platform/network/reachability.h"
#include "platform/security/crypto.h"
#include "platform/ui/alert.h"

namespace ui = platform::ui;
namespace text = platform::foundation::text;

namespace {
const char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool startsWith(const std::string& s, std::string_view p) { return s.rfind(p, 0) == 0; }

void replaceAll(std::string& s, std::string_view from, std::string_view to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}
}  // namespace

KSSocialParams::KSSocialParams(std::initializer_list<std::pair<std::string, KSSocialParam>> items) {
  for (const auto& [k, v] : items) set(k, v);
}

void KSSocialParams::set(const std::string& key, KSSocialParam value) {
  for (auto& e : entries_)
    if (e.first == key) {
      e.second = std::move(value);
      return;
    }
  entries_.emplace_back(key, std::move(value));
}

const KSSocialParam* KSSocialParams::find(const std::string& key) const {
  for (const auto& e : entries_)
    if (e.first == key) return &e.second;
  return nullptr;
}

const std::string* KSSocialParams::text(const std::string& key) const {
  const KSSocialParam* p = find(key);
  return p ? std::get_if<std::string>(p) : nullptr;
}

std::string KSSocialUtility::generateSig_andSessionSecret(const KSSocialParams& params,
                                                          const std::string& secret) {
  std::vector<const std::pair<std::string, KSSocialParam>*> sorted;
  for (const auto& e : params.entries()) sorted.push_back(&e);
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](auto* a, auto* b) { return lower(a->first) < lower(b->first); });
  std::string base;
  for (auto* e : sorted)
    if (auto* s = std::get_if<std::string>(&e->second)) base += e->first + "=" + *s;
  base += secret;
  return md5HexDigest(base);
}

std::string KSSocialUtility::md5HexDigest(std::string_view t) {
  size_t zero = t.find('\0');
  if (zero != std::string_view::npos) t = t.substr(0, zero);
  return platform::security::md5Hex(t);
}

size_t KSSocialUtility::baseEncode_srcLen_destBytes_destLen_charset_padded(
    const uint8_t* src, size_t srcLen, char* dest, size_t destLen, const char* charset,
    bool padded) {
  if (!src || !srcLen || !dest || !destLen || !charset) return 0;
  size_t out = 0;
  auto put = [&](char c) {
    if (out < destLen) dest[out] = c;
    ++out;
  };
  size_t i = 0;
  for (; i + 3 <= srcLen; i += 3) {
    uint32_t v = (uint32_t(src[i]) << 16) | (uint32_t(src[i + 1]) << 8) | src[i + 2];
    put(charset[(v >> 18) & 63]);
    put(charset[(v >> 12) & 63]);
    put(charset[(v >> 6) & 63]);
    put(charset[v & 63]);
  }
  size_t rest = srcLen - i;
  if (rest == 1) {
    uint32_t v = uint32_t(src[i]) << 16;
    put(charset[(v >> 18) & 63]);
    put(charset[(v >> 12) & 63]);
    if (padded) {
      put('=');
      put('=');
    }
  } else if (rest == 2) {
    uint32_t v = (uint32_t(src[i]) << 16) | (uint32_t(src[i + 1]) << 8);
    put(charset[(v >> 18) & 63]);
    put(charset[(v >> 12) & 63]);
    put(charset[(v >> 6) & 63]);
    if (padded) put('=');
  }
  return out > destLen ? 0 : out;
}

std::optional<std::string> KSSocialUtility::baseEncode_length_charset_padded(
    const uint8_t* src, size_t length, const char* charset, bool padded) {
  size_t outLen = (8 * length + 5) / 6;
  if (padded) outLen = (outLen + 3) / 4 * 4;
  std::string out(outLen, '\0');
  size_t n = baseEncode_srcLen_destBytes_destLen_charset_padded(src, length, out.data(), outLen,
                                                                charset, padded);
  if (n == 0) return std::nullopt;
  out.resize(n);
  return out;
}

std::optional<std::string> KSSocialUtility::stringByEncodingData(std::string_view bytes) {
  if (bytes.empty()) return std::nullopt;
  return baseEncode_length_charset_padded(reinterpret_cast<const uint8_t*>(bytes.data()),
                                          bytes.size(), kBase64Alphabet, true);
}

std::string KSSocialUtility::encodeString_urlEncode(std::string_view input) {
  // Foundation's escaping for a URL: only letters, digits and the URL
  // punctuation stay; "#", brackets and braces are escaped as well.
  std::string s = text::percentEncode(input, "-_.!~*'();/?:@&=+$,");
  static const std::pair<const char*, const char*> kReplacements[] = {
      {"&", "%26"}, {"+", "%2B"}, {",", "%2C"}, {"/", "%2F"},  {":", "%3A"},  {";", "%3B"},
      {"=", "%3D"}, {"?", "%3F"}, {"@", "%40"}, {" ", "+"},    {"\t", "%09"}, {"#", "%23"},
      {"<", "%3C"}, {">", "%3E"}, {"\"", "%22"}, {"\n", "%0A"}};
  for (const auto& [from, to] : kReplacements) replaceAll(s, from, to);
  return s;
}

std::map<std::string, std::string> KSSocialUtility::parseURLParams(std::string_view query) {
  std::map<std::string, std::string> out;
  size_t start = 0;
  while (start <= query.size()) {
    size_t amp = query.find('&', start);
    std::string_view piece =
        query.substr(start, amp == std::string_view::npos ? std::string_view::npos : amp - start);
    size_t eq = piece.find('=');
    if (eq != std::string_view::npos && piece.find('=', eq + 1) == std::string_view::npos) {
      if (auto value = text::percentDecode(piece.substr(eq + 1)))
        out[std::string(piece.substr(0, eq))] = *value;
    }
    if (amp == std::string_view::npos) break;
    start = amp + 1;
  }
  return out;
}

bool KSSocialUtility::isExistenceNetwork() {
  auto reach = platform::network::Reachability::reachabilityForInternetConnection();
  return reach && reach->isReachable();
}

void KSSocialUtility::showErrorAlertWithError(const KSErrorPtr& error) {
  if (!error) return;
  std::string message = "错误ID:" + std::to_string(static_cast<int>(error->code())) +
                        "\n错误信息:" + error->localizedDescription();
  auto alert = std::make_shared<ui::AlertView>("发生错误", message, nullptr, "确定",
                                               std::vector<std::string>{});
  alert->show();
}

ui::ImagePtr KSSocialUtility::getSourceImage_inBundle(const std::string& name,
                                                      const std::string& bundle) {
  if (name.empty() || bundle.empty()) return nullptr;
  // Only files inside the bundle: no absolute names, no ".." steps.
  for (const auto& part : {std::filesystem::path(name), std::filesystem::path(bundle)}) {
    if (part.is_absolute()) return nullptr;
    for (const auto& step : part)
      if (step == "..") return nullptr;
  }
  std::filesystem::path folder =
      std::filesystem::path(platform::foundation::Bundle::main()->resourcePath()) / bundle;
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) return nullptr;
  std::filesystem::path file = folder / name;
  if (!std::filesystem::is_regular_file(file, ec)) return nullptr;
  return ui::Image::fromFile(file.string());
}

ui::ImagePtr KSSocialUtility::imageWithImageSimple_scaledToSize(const ui::ImagePtr& image,
                                                                ui::Size size) {
  if (!image) return nullptr;
  return image->scaledToSize(size, 1);
}

std::string KSSocialUtility::machineModel(const std::string& m) {
  if (m == "i386" || m == "x86_64") return "Simulator";
  static const std::pair<const char*, const char*> kPrefixes[] = {
      {"iPhone2", "iPhone3GS"}, {"iPhone3", "iPhone4"}, {"iPhone4", "iPhone4s"},
      {"iPhone5", "iPhone5"},   {"iPhone6", "iPhone5s"}, {"iPod4", "iPodTouch4"},
      {"iPod5", "iPodTouch5"}};
  for (const auto& [prefix, model] : kPrefixes)
    if (startsWith(m, prefix)) return model;
  static const std::map<std::string, std::string> kExact = {
      {"iPad2,1", "iPad2"},    {"iPad2,2", "iPad2"},     {"iPad2,3", "iPad2"},
      {"iPad2,4", "iPad2"},    {"iPad2,5", "iPadmini"},  {"iPad2,6", "iPadmini"},
      {"iPad2,7", "iPadmini"}, {"iPad3,4", "iPad4"},     {"iPad3,5", "iPad4"},
      {"iPad3,6", "iPad4"},    {"iPad3,1", "iPad3"},     {"iPad3,2", "iPad3"},
      {"iPad3,3", "iPad3"},    {"iPad4,1", "iPad5"},     {"iPad4,2", "iPad5"},
      {"iPad4,4", "iPadmini2"}, {"iPad4,5", "iPadmini2"}};
  auto it = kExact.find(m);
  return it == kExact.end() ? "other" : it->second;
}

std::string KSSocialUtility::getMachine() {
  return machineModel(platform::device::DeviceProfile::current().machine);
}

int KSSocialUtility::ppiForModel(const std::string& model) {
  static const std::map<std::string, int> kPpi = {
      {"iPhone3GS", 163}, {"iPadmini", 163},   {"iPhone4", 326},    {"iPhone4s", 326},
      {"iPhone5", 326},   {"iPhone5s", 326},   {"iPadmini2", 326},  {"iPodTouch4", 326},
      {"iPodTouch5", 326}, {"iPad2", 132},     {"iPad3", 264},      {"iPad4", 264},
      {"iPad5", 264}};
  auto it = kPpi.find(model);
  return it == kPpi.end() ? 0 : it->second;
}

int KSSocialUtility::getDevicePpi() { return ppiForModel(getMachine()); }

bool KSSocialUtility::isGifImage(const KSBytes& b) {
  return b.size() >= 4 && b[0] == 'G' && b[1] == 'I' && b[2] == 'F' && b[3] == '8';
}

bool KSSocialUtility::isPad() {
  return platform::device::DeviceProfile::current().interfaceIdiom ==
         platform::device::InterfaceIdiom::pad;
}
