// Stateless helpers of the social kit: request signing, MD5, Base64, the
// form-value encoder, the query parser, the network test, the error alert,
// pictures of the kit's bundle, device model and density, GIF test.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "kits/social/KSSocialError.h"
#include "platform/foundation/value.h"
#include "platform/ui/image.h"

using KSBytes = std::vector<uint8_t>;

// One request parameter: a text, a picture or a byte buffer.
using KSSocialParam = std::variant<std::string, platform::ui::ImagePtr, KSBytes>;

// Request parameters in insertion order; setting a present key replaces its
// value in place.
class KSSocialParams {
 public:
  KSSocialParams() = default;
  KSSocialParams(std::initializer_list<std::pair<std::string, KSSocialParam>> items);
  void set(const std::string& key, KSSocialParam value);
  const KSSocialParam* find(const std::string& key) const;
  // The text under key, or nullptr when absent or not a text.
  const std::string* text(const std::string& key) const;
  bool contains(const std::string& key) const { return find(key) != nullptr; }
  const std::vector<std::pair<std::string, KSSocialParam>>& entries() const { return entries_; }
  std::vector<std::pair<std::string, KSSocialParam>>& entries() { return entries_; }
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

 private:
  std::vector<std::pair<std::string, KSSocialParam>> entries_;
};

class KSSocialUtility {
 public:
  // MD5 of the text values' "k=v" pairs, keys sorted case-insensitively,
  // followed by the secret.
  static std::string generateSig_andSessionSecret(const KSSocialParams& params,
                                                  const std::string& secret);
  // MD5 of the UTF-8 bytes up to the first zero byte, lower-case hex.
  static std::string md5HexDigest(std::string_view text);
  // Standard Base64; nothing for no bytes.
  static std::optional<std::string> stringByEncodingData(std::string_view bytes);
  static std::optional<std::string> baseEncode_length_charset_padded(
      const uint8_t* src, size_t length, const char* charset, bool padded);
  // Characters written (0 when a source or destination is missing or empty).
  static size_t baseEncode_srcLen_destBytes_destLen_charset_padded(
      const uint8_t* src, size_t srcLen, char* dest, size_t destLen, const char* charset,
      bool padded);
  // The platform's URL escaping, then the sixteen form replacements.
  static std::string encodeString_urlEncode(std::string_view text);
  // "a=1&b=2" → {a: 1, b: 2}; values percent-decoded, bad pieces skipped.
  static std::map<std::string, std::string> parseURLParams(std::string_view query);
  static bool isExistenceNetwork();
  // Alert "发生错误" / "错误ID:%d\n错误信息:%@" / "确定".
  static void showErrorAlertWithError(const KSErrorPtr& error);
  // The picture <resources>/<bundle>/<name>; none when either is missing.
  static platform::ui::ImagePtr getSourceImage_inBundle(const std::string& name,
                                                        const std::string& bundle);
  static platform::ui::ImagePtr imageWithImageSimple_scaledToSize(const platform::ui::ImagePtr& image,
                                                                  platform::ui::Size size);
  static std::string getMachine();
  static std::string machineModel(const std::string& machine);
  static int getDevicePpi();
  static int ppiForModel(const std::string& model);
  static bool isGifImage(const KSBytes& bytes);
  // A tablet: the device's interface idiom is the pad.
  static bool isPad();
};
