/*
 * Puts a movie player on screen as a black view with a still picture and a button over it. The
 * controller owns the player, while the root view and the button's action hold it weakly and drive
 * it: the view plays or stops it on window changes, and the button reports the user's exit. The
 * player exists from construction on, so it can be set up before loadView builds the views from
 * it.
 */
#include "platform/ui/pickers/movie_player_view_controller.h"

#include "platform/media/video.h"
#include "platform/ui/button.h"
#include "platform/ui/color.h"
#include "platform/ui/image_view.h"
#include "platform/ui/window.h"
#include "platform/ui/system_texts.h"

namespace platform::ui {

namespace {

// Starts and stops the player as it enters and leaves a window.
class MovieView : public View {
 public:
  MovieView(const Rect& frame, std::weak_ptr<media::MoviePlayer> player) : View(frame), player_(std::move(player)) {}
  void didMoveToWindow() override {
    auto p = player_.lock();
    if (!p) return;
    // A null window means the view has just left one. Only then is the player stopped, and not
    // when it is already Stopped, so a finished playback is not ended twice.
    if (window()) {
      if (p->shouldAutoplay()) p->play();
    } else if (p->playbackState() != media::MoviePlayer::PlaybackState::Stopped) {
      p->stop();
    }
  }

 private:
  std::weak_ptr<media::MoviePlayer> player_;
};

}  // namespace

MoviePlayerViewController::MoviePlayerViewController(const std::string& contentURL)
    : player_(media::MoviePlayer::create(contentURL)) {
  player_->setControlStyle(media::MoviePlayer::ControlStyle::Fullscreen);
}

MoviePlayerViewController::~MoviePlayerViewController() = default;

void MoviePlayerViewController::loadView() {
  Rect screen = Screen::bounds();
  Rect bounds{0, 0, screen.size.width, screen.size.height};
  auto root = std::make_shared<MovieView>(screen, player_);
  root->setBackgroundColor(Color::black());
  frame_ = std::make_shared<ImageView>(bounds);
  // The scaling mode is read once here; changing it on the player later does not alter this
  // picture.
  frame_->setContentMode(player_->scalingMode() == media::MoviePlayer::ScalingMode::AspectFill
                             ? ViewContentMode::scaleAspectFill
                             : player_->scalingMode() == media::MoviePlayer::ScalingMode::Fill
                                   ? ViewContentMode::scaleToFill
                                   : ViewContentMode::scaleAspectFit);
  // When no first frame can be read the image view stays empty over the black background, and the
  // rest of the screen still works.
  if (auto first = media::videoFirstFrame(player_->contentURL(), true)) {
    frame_->setImage(Image::fromRGBA(first->width, first->height, std::move(first->pixels), false));
  }
  root->addSubview(frame_);
  done_ = Button::buttonWithType(ButtonType::system);
  done_->setFrame(Rect{8, 20, 60, 32});
  done_->setTitle_forState(systemText("Done"), ControlStateNormal);
  // The action holds the player weakly, so the button does not prolong its life and a tap after it
  // is gone does nothing.
  std::weak_ptr<media::MoviePlayer> weak = player_;
  done_->addTarget_action_forControlEvents(
      this,
      [weak](Control&, unsigned) {
        if (auto p = weak.lock()) p->userDidTapDone();
      },
      ControlEventTouchUpInside);
  root->addSubview(done_);
  setView(root);
}

}  // namespace platform::ui
