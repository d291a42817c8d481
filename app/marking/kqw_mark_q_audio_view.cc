/*
 * Shows a question's recorded clips as tiles and pairs them by index with the inherited list of
 * answer items. The first tiles come from the stored answer; later clips arrive from the recorder
 * overlay, which leads to a new tile and then a new answer item. A delete comes from the player
 * overlay and takes the answer item first, the tile second. Adding or removing a tile lays out the
 * grid again, and that pass renumbers the tiles so that taps and deletes find their clip.
 */
#include "app/marking/kqw_mark_q_audio_view.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "app/core/io_util.h"
#include "app/core/util/strings.h"
#include "app/marking/mark_answer_view_model.h"
#include "app/screens/base/kqw_view_controller.h"
#include "platform/media/audio_player.h"
#include "platform/ui/window.h"

namespace ui = platform::ui;
namespace pf = platform::foundation;
using pf::Value;

// Fractions are cut off, so 75.9 seconds gives 01:15. Zero and negative lengths give 00:00, and so
// does exactly one hour, because the minutes wrap at 60.
std::string KQWMarkClipText(double seconds) {
  const long whole = seconds > 0 ? static_cast<long>(seconds) : 0;
  char text[16];
  std::snprintf(text, sizeof text, "%02li:%02li", (whole / 60) % 60, whole % 60);
  return text;
}

bool KQWMarkQAudioView::build(const CMarkQuestionPtr& q) {
  KQWMarkQuestionView::build(q);
  buildAnswer();
  audioItemList.clear();
  initTitleViewWithString(q->content);
  btnOpenRecordView = ui::Button::buttonWithType(ui::ButtonType::system);
  btnOpenRecordView->setBackgroundImage_forState(KQWResourceImage("audio_add"), ui::ControlStateNormal);
  btnOpenRecordView->setTag(10);
  btnOpenRecordView->addTarget_action_forControlEvents(
      this, [this](ui::Control&, unsigned) { openRecordView(); }, ui::ControlEventTouchUpInside);
  addSubview(btnOpenRecordView);
  // Needs the list filled by buildAnswer, whose order the tiles take. The refreshLayout at the end
  // still matters: with no stored clip, nothing else here places the record button.
  for (const Value& item : answer) appendAudioItem(item["filePath"].stringValue());
  updateState();
  refreshLayout();
  return true;
}

void KQWMarkQAudioView::refreshLayout() {
  layOutGrid(
      audioItemList.size(),
      [this](size_t i, const ui::Rect& cell) {
        auto& item = audioItemList[i];
        item->order = std::to_string(i);
        item->imageView->setTag(int(i));
        item->imageView->setFrame(cell);
        // On a tile 100 wide the label is 20 high and starts at 70, which leaves 10 free below it.
        const double h = std::trunc(cell.width() * 0.2);
        item->labelLastTime->setFrame(
            ui::Rect(cell.origin.x, cell.origin.y + cell.width() - std::trunc(h * 1.5), cell.width(), h));
      },
      btnOpenRecordView.get());
}

bool KQWMarkQAudioView::appendAudioItem(const std::string& path) {
  // A clip that yields no player still gets a tile, showing 00:00, so the tiles after it keep the
  // index of their answer items.
  auto player = path.empty() ? nullptr : platform::media::AudioPlayer::createWithContentsOfURL(path);
  const std::string time = KQWMarkClipText(player ? player->duration() : 0);
  auto tile = std::make_shared<ui::ImageView>(KQWResourceImage("audio_item"));
  tile->setUserInteractionEnabled(true);
  // The view holds the tile and the tile its recognizer, so a strong pointer in the handler would
  // close a cycle and keep the view alive.
  std::weak_ptr<ui::View> weak = shared_from_this();
  tile->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer& g) {
    if (g.state() != ui::GestureRecognizerStateRecognized) return;
    if (auto self = std::static_pointer_cast<KQWMarkQAudioView>(weak.lock())) self->showFullAudioView(g);
  }));
  addSubview(tile);
  auto label = std::make_shared<ui::Label>(ui::Rect());
  label->setText(time);
  label->setTextAlignment(ui::TextAlignment::center);
  label->adjustsFontSizeToFitWidth = true;
  label->setTextColor(ui::Color::rgb255(90, 90, 90));  // the tile is light
  addSubview(label);
  audioItemList.push_back(std::make_shared<ClipItem>(ClipItem{"", path, tile, label, time}));
  refreshLayout();
  return true;
}

// Removes the tile only; the file and the answer item are the work of
// removeAnswerItem_withFilePath. The path must match too, so an outdated index cannot take away
// another clip.
bool KQWMarkQAudioView::removeAudioItem_withFilePath(int64_t index, const std::string& path) {
  if (index < 0 || index >= int64_t(audioItemList.size()) || audioItemList[size_t(index)]->url != path) {
    reportProblem("移除失败");
    return false;
  }
  audioItemList[size_t(index)]->imageView->removeFromSuperview();
  audioItemList[size_t(index)]->labelLastTime->removeFromSuperview();
  audioItemList.erase(audioItemList.begin() + index);
  refreshLayout();
  return true;
}

void KQWMarkQAudioView::showFullAudioView(ui::GestureRecognizer& tap) {
  auto* tile = dynamic_cast<ui::ImageView*>(tap.view());
  if (!liveQuestion() || !tile || !tile->image()) return;
  const int index = tile->tag();
  if (index < 0 || size_t(index) >= audioItemList.size()) return;
  auto item = audioItemList[size_t(index)];
  fullAudioView = std::make_shared<KQWFullAudioView>();
  fullAudioView->setFullAudioViewDelegate(std::dynamic_pointer_cast<FullAudioViewDelegate>(
      std::static_pointer_cast<KQWMarkQAudioView>(shared_from_this())));
  if (ui::Window* window = ui::Window::keyWindow()) window->addSubview(fullAudioView);
  fullAudioView->buildWithConfig_andHostData(Value::dict({{"url", "file://" + item->url}}), std::any(item));
}

bool KQWMarkQAudioView::fullAudioView_removeImage(KQWFullAudioView&, const std::any& hostData) {
  auto* item = std::any_cast<std::shared_ptr<ClipItem>>(&hostData);
  if (!liveQuestion() || !item || !*item) return false;
  // The player was handed the shared ClipItem, so order is the position from the latest layout,
  // not from the moment of the tap. If the answer item is refused, the tile stays.
  const int64_t index = Value((*item)->order).integerValue();
  const std::string path = (*item)->url;
  if (!removeAnswerItem_withFilePath(index, path)) return false;
  return removeAudioItem_withFilePath(index, path);
}

void KQWMarkQAudioView::openRecordView() {
  auto q = liveQuestion();
  if (!q) return;
  if (int64_t(audioItemList.size()) >= extraInt("max")) {
    reportProblem("个数已经超过了" + std::to_string(audioItemList.size()));
    return;
  }
  audioRecordView = std::make_shared<KQWAudioRecordView>();
  audioRecordView->setAudioRecordViewDelegate(std::dynamic_pointer_cast<KQWAudioRecordViewDelegate>(
      std::static_pointer_cast<KQWMarkQAudioView>(shared_from_this())));
  if (ui::Window* window = ui::Window::keyWindow()) window->addSubview(audioRecordView);
  audioRecordView->buildWithConfig(Value::dict({{"ext", q->extra}}));
}

void KQWMarkQAudioView::releaseData() {
  KQWMarkFileQuestionView::releaseData();
  // The path is read and the delegate cleared before returnToHost, so ending the overlay does not
  // come back into audioRecordView_ret_withState and add the clip that is about to be deleted.
  if (auto recorder = std::move(audioRecordView)) {
    const std::string path = recorder->retData["filePath"].stringValue();
    recorder->setAudioRecordViewDelegate(nullptr);
    recorder->returnToHost(1);
    IOUtil::delWithAbsPath(path);
  }
  if (fullAudioView) fullAudioView->removeFromSuperview();
  fullAudioView.reset();
}

void KQWMarkQAudioView::audioRecordView_ret_withState(KQWAudioRecordView&, const Value& ret, int state) {
  // Holds the view until the call ends, even if dropping the overlay releases other owners. Only
  // states 2 and 3 bring a clip; with any other state nothing is added.
  auto keep = shared_from_this();
  audioRecordView.reset();
  if (!liveQuestion() || (state != 2 && state != 3)) return;
  appendAudioItem(ret["filePath"].stringValue());
  appendAnswerItem(Value::dict({{"filePath", ret["filePath"]}, {"fileName", ret["fileName"]}}));
  if (state == 3) reportProblem("达到录音时长，已自动保存");
}
