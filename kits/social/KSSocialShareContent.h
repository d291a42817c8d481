// What the application hands to the kit to be shared: a text, a link, a
// title, optional images (only the last is used), a position and two
// optional account values.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kits/social/KSSocialUtility.h"
#include "platform/location/location.h"
#include "platform/ui/image.h"

// The picture to share: an image, image bytes or an image URL.
using KSSocialImageSource = std::variant<std::monostate, platform::ui::ImagePtr, KSBytes, std::string>;

struct KSSocialImageObject {
  platform::ui::ImagePtr thumb_image;  // optional
  KSSocialImageSource source_image;
};

class KSSocialShareContent {
 public:
  KSSocialShareContent(const std::optional<std::string>& description,
                       const std::optional<std::string>& url, const std::optional<std::string>& title);
  static std::shared_ptr<KSSocialShareContent> shareContentWithDescription_url_title(
      const std::optional<std::string>& description, const std::optional<std::string>& url,
      const std::optional<std::string>& title);

  // A missing source adds nothing (the thumbnail alone is dropped).
  void addImageWithThumbImage_imageUrl(platform::ui::ImagePtr thumb,
                                       const std::optional<std::string>& url);
  void addImageWithThumbImage_imageSource(platform::ui::ImagePtr thumb, platform::ui::ImagePtr source);
  void addImageWithThumbImage_imageData(platform::ui::ImagePtr thumb,
                                        const std::optional<KSBytes>& data);
  void addLocationInfo(const std::optional<platform::location::Location>& location);
  void addApikey(const std::optional<std::string>& key);
  void addKsuss(const std::optional<std::string>& ksuss);
  // The value when an image is held, else 0.
  void setShareToAPPContentType(int type);

  // The last image object, or nullptr.
  const KSSocialImageObject* lastImage() const {
    return imageObjects.empty() ? nullptr : &imageObjects.back();
  }

  std::string description;
  std::string url;
  std::string title;
  std::optional<platform::location::Location> location;
  std::vector<KSSocialImageObject> imageObjects;
  int contentType = 0;
  std::optional<std::string> lightApiKey;
  std::optional<std::string> ksuss;
};
