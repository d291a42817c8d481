// An image view showing a picture by URL: from its file in the Caches folder
// at once, or downloaded (with a spinner), shown and kept there under a name
// made from the URL's id and extension. Main thread; the download runs on the
// main run loop and is cancelled when the view goes away or its URL is
// cleared.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "platform/network/url_connection.h"
#include "platform/ui/image_view.h"
#include "platform/ui/value_controls.h"

class EMAsyncImageView;

class EMAsyncImageViewDelegate {
 public:
  virtual ~EMAsyncImageViewDelegate() = default;
  virtual void asyncImageView_loadFinish(EMAsyncImageView& view, const platform::ui::ImagePtr& image) {}
  virtual void asyncImageView_error(EMAsyncImageView& view, const platform::network::URLError& error) {}
};

class EMAsyncImageView : public platform::ui::ImageView {
 public:
  // A download larger than this fails (an error) and keeps nothing.
  static constexpr size_t kMaxDownloadBytes = 16u << 20;

  explicit EMAsyncImageView(const platform::ui::Rect& frame = platform::ui::Rect());
  ~EMAsyncImageView() override;

  // nil: cancels a running download and forgets the id, URL and file. A
  // host-relative address ("/files/a.png", "//host/a.png"), as the main
  // service's replies give its pictures, is resolved against that service's
  // host (FERNQUILL_HOST).
  void setImageUrl(const std::optional<std::string>& url);
  const std::string& imageUrl() const { return imageUrl_; }
  // Shows the cached file of the id, else downloads.
  void setImageId(const std::string& imageId);
  const std::string& imageId() const { return imageId_; }
  void setImageIdKey(const std::string& key) { imageIdKey_ = key; }
  const std::string& imageType() const { return imageType_; }
  // 1 "thumb_", 2 "small_", 3 "large_"; forgets the file path.
  void setImageSize(int size);
  int imageSize() const { return imageSize_; }
  // "" when there is no id, the size is not 1 to 3, or the name would not be
  // a plain file name (a "/", "\" or ".." from the URL): such pictures show
  // but are not cached.
  std::string fileName() const;
  // The cache file of the current picture ("" when none).
  std::string filePath() const;

  void setDelegate(EMAsyncImageViewDelegate* delegate) { delegate_ = delegate; }  // not owned
  bool isInResuableCell() const { return isInResuableCell_; }
  bool isDownloading() const { return connection_ != nullptr; }
  platform::ui::ActivityIndicatorView* spinner() const { return spinner_.get(); }

 private:
  class Loader;
  void downloadImage();
  void finished(const platform::network::URLRequest& request, const std::string& data);
  void failed(const platform::network::URLError& error);
  void reportFinish();

  std::string imageUrl_, imageId_, imageIdKey_ = "imageId", imageType_;
  int imageSize_ = 1;
  bool isInResuableCell_ = false;
  EMAsyncImageViewDelegate* delegate_ = nullptr;
  std::shared_ptr<platform::ui::ActivityIndicatorView> spinner_;
  std::shared_ptr<Loader> loader_;
  std::shared_ptr<platform::network::URLConnection> connection_;
};
