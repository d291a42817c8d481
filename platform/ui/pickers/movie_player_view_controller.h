// The full-screen movie screen: a movie player with a view that shows the
// movie's first frame and a "Done" button. Playback starts when the view
// enters a window (presented or added to one, with shouldAutoplay) and
// stops when it leaves; the finish is posted as the movie player posts it.
// Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/media/movie_player.h"
#include "platform/ui/view_controller.h"

namespace platform::ui {

class Button;
class ImageView;

class MoviePlayerViewController : public ViewController {
 public:
  explicit MoviePlayerViewController(const std::string& contentURL);
  ~MoviePlayerViewController() override;

  const std::shared_ptr<media::MoviePlayer>& moviePlayer() const { return player_; }

  // The "Done" button (ends playback as the user's exit) and the picture.
  Button* doneButton() const { return done_.get(); }
  ImageView* frameView() const { return frame_.get(); }

  void loadView() override;

 private:
  std::shared_ptr<media::MoviePlayer> player_;
  std::shared_ptr<Button> done_;
  std::shared_ptr<ImageView> frame_;
};

}  // namespace platform::ui
