// The public annotation view: an image on the map for an annotation, with
// selection, an optional callout and a single-tap flag that its own touch
// handling sets. Main thread.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/image.h"
#include "platform/ui/view.h"

class KMKShape;

class KMKAnnotationViewInternal {
 public:
  bool isSingleTap() const { return singleTap_; }
  void setSingleTap(bool on) { singleTap_ = on; }

 private:
  bool singleTap_ = false;
};

class KMKAnnotationView : public platform::ui::View {
 public:
  KMKAnnotationView(std::shared_ptr<KMKShape> annotation, std::string reuseIdentifier)
      : annotation_(std::move(annotation)), reuseIdentifier_(std::move(reuseIdentifier)) {}

  const std::shared_ptr<KMKShape>& annotation() const { return annotation_; }
  const std::string& reuseIdentifier() const { return reuseIdentifier_; }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool on) { enabled_ = on; }
  bool isEnabled3D() const { return enabled3D_; }
  void setEnabled3D(bool on) { enabled3D_ = on; }
  const platform::ui::ImagePtr& image() const { return image_; }
  void setImage(platform::ui::ImagePtr image) {
    image_ = std::move(image);
    setNeedsDisplay();
  }
  bool canShowCallout() const { return canShowCallout_; }
  void setCanShowCallout(bool on) { canShowCallout_ = on; }
  bool isSelected() const { return selected_; }
  void setSelected(bool on) { selected_ = on; }
  // The callout view currently shown, or null.
  const std::shared_ptr<platform::ui::View>& paopaoView() const { return paopaoView_; }
  void setPaopaoView(std::shared_ptr<platform::ui::View> v) { paopaoView_ = std::move(v); }
  KMKAnnotationViewInternal& internal() { return internal_; }

  // A touch that ends as a tap (not moved off the view) sets the single-tap flag.
  void touchesEnded_withEvent(const platform::ui::TouchSet& touches, const platform::ui::Event&) override {
    if (touches.size() == 1 && touches.front()->tapCount >= 1 &&
        bounds().contains(touches.front()->locationInView(this)))
      internal_.setSingleTap(true);
  }

 private:
  std::shared_ptr<KMKShape> annotation_;
  std::string reuseIdentifier_;
  bool enabled_ = true;
  bool enabled3D_ = false;
  platform::ui::ImagePtr image_;
  bool canShowCallout_ = false;
  bool selected_ = false;
  std::shared_ptr<platform::ui::View> paopaoView_;
  KMKAnnotationViewInternal internal_;
};
