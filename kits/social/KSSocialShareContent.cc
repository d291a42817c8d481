/*
 * Fills a share content object from optional inputs: an absent text, link or title becomes an
 * empty string, and an absent image source, position or key leaves the object as it was. The
 * position starts as the configuration's cached one, which addLocationInfo can replace. Images
 * have to be added before the content type is set, because the type depends on the images held at
 * that moment.
 */
#include "kits/social/KSSocialShareContent.h"

#include "kits/social/KSSocialConfig.h"

KSSocialShareContent::KSSocialShareContent(const std::optional<std::string>& d,
                                           const std::optional<std::string>& u,
                                           const std::optional<std::string>& t)
    : description(d.value_or("")), url(u.value_or("")), title(t.value_or("")),
      location(KSSocialConfig::currentConfig()->getCacheLocationInfo()) {}

std::shared_ptr<KSSocialShareContent> KSSocialShareContent::shareContentWithDescription_url_title(
    const std::optional<std::string>& d, const std::optional<std::string>& u,
    const std::optional<std::string>& t) {
  return std::make_shared<KSSocialShareContent>(d, u, t);
}

void KSSocialShareContent::addImageWithThumbImage_imageUrl(platform::ui::ImagePtr thumb,
                                                           const std::optional<std::string>& u) {
  // Tests presence, not length: an empty string counts as a given URL and is stored.
  if (!u) return;
  imageObjects.push_back({std::move(thumb), *u});
}

void KSSocialShareContent::addImageWithThumbImage_imageSource(platform::ui::ImagePtr thumb,
                                                              platform::ui::ImagePtr source) {
  if (!source) return;
  imageObjects.push_back({std::move(thumb), std::move(source)});
}

void KSSocialShareContent::addImageWithThumbImage_imageData(platform::ui::ImagePtr thumb,
                                                            const std::optional<KSBytes>& data) {
  if (!data) return;
  imageObjects.push_back({std::move(thumb), *data});
}

void KSSocialShareContent::addLocationInfo(const std::optional<platform::location::Location>& l) {
  if (l) location = l;
}

void KSSocialShareContent::addApikey(const std::optional<std::string>& key) {
  if (key) lightApiKey = key;
}

void KSSocialShareContent::addKsuss(const std::optional<std::string>& k) {
  if (k) ksuss = k;
}

void KSSocialShareContent::setShareToAPPContentType(int type) {
  // Decided once, at the call: a type of 3 set before the first image is stored as 0.
  contentType = imageObjects.empty() ? 0 : type;
}
