// An audio question: its title, a grid of clip tiles with their durations
// and a record button opening the recorder overlay (the question's "extra"
// gives "min", "max" and the recorder's "max_time"); a tile opens the
// player, whose delete removes the clip and its file. Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/ViewControllers/TaskViewController/kqw_audio_views.h"
#include "app/marking/kqw_mark_q_image_view.h"
#include "app/marking/kqw_mark_question_view.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"

// "mm:ss" of whole minutes and seconds, each modulo 60.
std::string KQWMarkClipText(double seconds);

class KQWMarkQAudioView : public KQWMarkFileQuestionView,
                          public KQWAudioRecordViewDelegate,
                          public FullAudioViewDelegate {
 public:
  struct ClipItem {
    std::string order;
    std::string url;  // the clip's local path
    std::shared_ptr<platform::ui::ImageView> imageView;
    std::shared_ptr<platform::ui::Label> labelLastTime;
    std::string time;
  };

  using KQWMarkFileQuestionView::KQWMarkFileQuestionView;

  std::vector<std::shared_ptr<ClipItem>> audioItemList;
  std::shared_ptr<platform::ui::Button> btnOpenRecordView;
  std::shared_ptr<KQWFullAudioView> fullAudioView;
  std::shared_ptr<KQWAudioRecordView> audioRecordView;

  bool build(const CMarkQuestionPtr& q) override;
  // Also ends a recording still running in the overlay and deletes its clip.
  void releaseData() override;
  void refreshLayout() override;
  bool appendAudioItem(const std::string& path);
  bool removeAudioItem_withFilePath(int64_t index, const std::string& path);
  void showFullAudioView(platform::ui::GestureRecognizer& tap);
  bool fullAudioView_removeImage(KQWFullAudioView& view, const std::any& hostData) override;
  void openRecordView();
  void audioRecordView_ret_withState(KQWAudioRecordView& view, const platform::foundation::Value& ret,
                                     int state) override;
};
