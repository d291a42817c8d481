// The audio list of a task page: clips recorded on the spot in a panel over
// the page, played back full screen, deleted, and answered as one list. A
// list that goes away ends its recording (deleting the unfinished clip), its
// playback and its timers. Main thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/ViewControllers/TaskViewController/kqw_base_com.h"
#include "platform/foundation/run_loop.h"
#include "platform/media/audio_player.h"
#include "platform/media/audio_recorder.h"
#include "platform/ui/alert.h"
#include "platform/ui/collection_view.h"

class KQWAudioCollectionViewCell : public platform::ui::CollectionViewCell {
 public:
  KQWAudioCollectionViewCell();
  std::shared_ptr<platform::ui::ImageView> imgPhoto;
  std::shared_ptr<platform::ui::Label> lbTime;
};

class KQWAudioList : public KQWBaseCom,
                     public platform::ui::CollectionViewDataSource,
                     public platform::ui::CollectionViewDelegate,
                     public platform::media::AudioRecorderDelegate,
                     public platform::media::AudioPlayerDelegate {
 public:
  struct Clip {
    std::string path, desc, time;  // time "mm:ss"
  };
  KQWAudioList();
  ~KQWAudioList() override;
  void initDraw() override;
  bool drawToParent_andDivY(platform::ui::View& parent, float y) override;
  long collectionView_numberOfItemsInSection(platform::ui::CollectionView& c, long section) override;
  platform::ui::CollectionViewCellPtr collectionView_cellForItemAtIndexPath(platform::ui::CollectionView& c,
                                                                           platform::ui::IndexPath ip) override;
  void collectionView_didSelectItemAtIndexPath(platform::ui::CollectionView& c, platform::ui::IndexPath ip) override;
  void audioPlayerDidFinishPlaying_successfully(platform::media::AudioPlayer& player, bool flag) override;
  // None without clips; kind 9 with the clips in recording order.
  std::shared_ptr<FQUserInput> inputData() override;

  void showRecordView();
  void startRecord();
  void refreshTimer();
  void finishRecord();
  void refreshRecord();
  void close();
  void processInsertAudio();
  void showDetailView();
  void changePlayMode();
  void refreshPlayTimer();
  void removeDetailView();
  void delResource();

  std::shared_ptr<platform::ui::Label> lbTitle;
  std::shared_ptr<platform::ui::CollectionView> myCollectionView;
  std::vector<Clip> clips;  // the add tile follows them
  int32_t min = 0, max = 7, limit = 600;
  std::shared_ptr<platform::ui::View> recordView, detailView;
  std::string curAudioPath;
  int32_t recordTime = 0, clickRow = 0, playTimer = 0;
  // The last counted minutes and seconds; the recording and the playback
  // timer both write this one pair.
  int32_t minute = 0, second = 0;
  std::shared_ptr<platform::ui::Label> lbRecordTimer, lbPlayTimer;
  std::shared_ptr<platform::ui::ImageView> imgactionView;
  std::shared_ptr<platform::foundation::Timer> intervalTimerRecord, intervalTimerPlay;
  bool isRecording = false, isPlaying = false, isPaused = false;

 private:
  void stopRecordTimer();
  void stopPlayTimer();
  std::function<void(platform::foundation::Timer&)> tick(void (KQWAudioList::*op)());
  std::shared_ptr<platform::ui::ActionSheet> sheet_;
};

// Registers the nibs "KQWAudioList" and "KQWAudioCollectionViewCell".
void KQWRegisterAudioComponents();
