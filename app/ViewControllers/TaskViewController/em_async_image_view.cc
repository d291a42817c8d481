/*
 * Derives an id and a file type from a picture's address, shows the cache file they name if it
 * decodes, and otherwise downloads the picture. setImageUrl() normally goes through setImageId(),
 * which either reports at once or calls downloadImage(); a Loader then collects the bytes and ends
 * in finished() or failed(). The Loader holds a bare pointer to the view, so the view detaches it
 * before cancelling a connection. The cache path is worked out anew from size, id and type each
 * time, so the size and the id key have to be set before the address.
 */
#include "app/ViewControllers/TaskViewController/em_async_image_view.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "app/core/server_api.h"
#include "platform/foundation/console.h"
#include "platform/foundation/files.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/thread_check.h"
#include "platform/network/url.h"

namespace ui = platform::ui;
namespace net = platform::network;
namespace pf = platform::foundation;

namespace {

// Empty pieces are kept and an empty text gives one empty piece, so the result has at least one
// element. setImageUrl() relies on this when it takes the first or last piece unchecked.
std::vector<std::string> split(const std::string& text, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i)
    if (i == text.size() || text[i] == sep) {
      out.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  return out;
}

// The picture's absolute address: a host-relative one resolved against the
// main service's host; anything else as given.
std::string absoluteAddress(const std::string& url) {
  if (url.empty() || url[0] != '/') return url;
  auto base = net::URL::parse(ServerAPI::sharedAPI()->FERNQUILL_HOST());
  auto resolved = base ? base->resolve(url) : std::nullopt;
  return resolved ? resolved->absoluteString() : url;
}

// The id comes from the address and ends up in a path, so a separator or ".." could point outside
// the Caches folder.
bool plainFileName(const std::string& name) {
  if (name.empty() || name.find("..") != std::string::npos) return false;
  for (char c : name)
    if (c == '/' || c == '\\' || c == '\0') return false;
  return true;
}

}  // namespace

// The connection's delegate: passes events to the view while it lives.
class EMAsyncImageView::Loader : public net::URLConnectionDelegate {
 public:
  explicit Loader(EMAsyncImageView* view) : view_(view) {}
  void detach() { view_ = nullptr; }
  void connection_didReceiveData(net::URLConnection& c, const net::Bytes& bytes) override {
    if (!view_ || failed_) return;
    // Tested before appending, so the buffer never grows past the limit. The flag is set before
    // the cancel, so later events of this connection are ignored and the view hears of one failure
    // only.
    if (data_.size() + bytes.size() > kMaxDownloadBytes) {
      failed_ = true;
      c.cancel();
      net::URLError error;
      error.code = net::URLErrorDataLengthExceedsMaximum;
      error.localizedDescription = "image larger than 16 MiB";
      error.failingURL = c.originalRequest().URLString();
      view_->failed(error);
      return;
    }
    data_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  void connectionDidFinishLoading(net::URLConnection& c) override {
    if (view_ && !failed_) view_->finished(c.originalRequest(), data_);
  }
  void connection_didFailWithError(net::URLConnection&, const net::URLError& error) override {
    if (view_ && !failed_) view_->failed(error);
  }

 private:
  EMAsyncImageView* view_;
  std::string data_;
  bool failed_ = false;
};

EMAsyncImageView::EMAsyncImageView(const ui::Rect& frame) : ui::ImageView(frame) {
  setClipsToBounds(true);
  spinner_ = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::gray);
  spinner_->hidesWhenStopped = true;
  // The frame and centre are in the superview's coordinates, because downloadImage() adds the
  // spinner there as a sibling and not inside this view.
  spinner_->setFrame(frame);
  spinner_->setCenter(center());
}

EMAsyncImageView::~EMAsyncImageView() {
  if (loader_) loader_->detach();
  if (connection_) connection_->cancel();
}

// Affects the next lookup only; a picture already shown is not loaded again.
void EMAsyncImageView::setImageSize(int size) { imageSize_ = size; }

std::string EMAsyncImageView::fileName() const {
  static const char* const prefixes[] = {"thumb_", "small_", "large_"};
  if (imageId_.empty() || imageSize_ < 1 || imageSize_ > 3) return "";
  // Size 2, id "a17" and type "jpg" give "small_a17.jpg"; without a type the dot is left out too.
  std::string name = prefixes[imageSize_ - 1] + imageId_ + (imageType_.empty() ? "" : "." + imageType_);
  return plainFileName(name) ? name : "";
}

std::string EMAsyncImageView::filePath() const {
  std::string name = fileName();
  return name.empty() ? "" : pf::Sandbox::cachesDir() + name;
}

void EMAsyncImageView::setImageUrl(const std::optional<std::string>& url) {
  FQ_DCHECK_MAIN_THREAD();
  if (!url) {
    isInResuableCell_ = true;
    // Detached first, so whatever the cancel sets off no longer reaches the view.
    if (loader_) loader_->detach();
    if (connection_) connection_->cancel();
    connection_.reset();
    loader_.reset();
    if (spinner_) spinner_->stopAnimating();
    imageId_.clear();
    imageUrl_.clear();
    setImage(nullptr);
    return;
  }
  imageUrl_ = absoluteAddress(*url);
  std::vector<std::string> parts = split(imageUrl_, '?');
  if (parts.size() < 2) {
    // Without a query the id is the last path part: ".../files/a.png" gives id "a" and type "png",
    // hence "thumb_a.png" at the default size.
    std::string last = split(parts[0], '/').back();
    std::vector<std::string> pieces = split(last, '.');
    if (pieces.size() == 2) imageType_ = pieces[1];
    setImageId(pieces[0]);
    return;
  }
  // With a query the id is the value of the id key: "?w=80&imageId=a17" gives "a17". A value that
  // itself contains "=" splits into more than two pieces and is passed over.
  for (const std::string& pair : split(parts[1], '&')) {
    if (pair.rfind(imageIdKey_ + "=", 0) != 0) continue;
    std::vector<std::string> kv = split(pair, '=');
    if (kv.size() == 2) setImageId(kv[1]);
  }
  if (imageId_.empty()) downloadImage();
}

void EMAsyncImageView::setImageId(const std::string& imageId) {
  imageId_ = imageId;
  std::string path = filePath();
  if (!path.empty() && pf::FileManager::fileExists(path)) {
    // A file that exists but does not decode falls through to the download. On a hit the delegate
    // is told before this call returns.
    if (auto img = ui::Image::fromFile(path)) {
      setImage(img);
      setNeedsDisplay();
      reportFinish();
      return;
    }
  }
  downloadImage();
}

void EMAsyncImageView::downloadImage() {
  if (loader_) loader_->detach();
  if (connection_) connection_->cancel();
  // Moves the spinner along if the view has changed its parent since the last download.
  if (superview() && spinner_->superview() != superview()) superview()->addSubview(spinner_);
  spinner_->startAnimating();
  net::URLRequest request(imageUrl_, net::URLRequestCachePolicy::UseProtocolCachePolicy, 60.0);
  loader_ = std::make_shared<Loader>(this);
  pf::Console::log(imageUrl_);
  connection_ = net::URLConnection::connectionWithRequest_delegate(request, loader_);
}

void EMAsyncImageView::finished(const net::URLRequest& request, const std::string& data) {
  FQ_DCHECK_MAIN_THREAD();
  spinner_->stopAnimating();
  connection_.reset();
  loader_.reset();
  // A cached picture may have been shown for a newer address while this download was still
  // running. Its bytes must not replace that picture or be stored under the newer id.
  if (request.URLString() == imageUrl_) {
    setImage(ui::Image::fromData(data));
    setNeedsLayout();
    std::string path = filePath();
    // Bytes that gave no image are not written, so an error page sent in place of a picture does
    // not become a cache file.
    if (!imageId_.empty() && !path.empty() && image())
      pf::FileManager::writeAtomically(path, data);
  }
  reportFinish();
}

// The picture shown before stays. The delegate is called last, when the connection is already gone
// and isDownloading() is false.
void EMAsyncImageView::failed(const net::URLError& error) {
  spinner_->stopAnimating();
  connection_.reset();
  loader_.reset();
  pf::Console::log("asyncimageview error " + error.localizedDescription);
  if (delegate_) delegate_->asyncImageView_error(*this, error);
}

// The image is null when the downloaded bytes did not decode, so a delegate has to expect null
// here as well.
void EMAsyncImageView::reportFinish() {
  if (delegate_) delegate_->asyncImageView_loadFinish(*this, image());
}
