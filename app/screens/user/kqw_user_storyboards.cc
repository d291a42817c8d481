#include "app/screens/user/kqw_user_storyboards.h"

#include "app/screens/user/kqw_settings_screens.h"
#include "app/screens/user/kqw_user_screens.h"
#include "platform/ui/storyboard.h"

namespace ui = platform::ui;

void KQWRegisterUserStoryboards() {
  const char* board = "Main_iPhone";
  ui::Storyboard::registerScene(board, "KQWSelfTabViewController", [] { return std::make_shared<KQWSelfTabViewController>(); });
  ui::Storyboard::registerScene(board, "KQWLogisticsViewController",
                                [] { return std::make_shared<KQWLogisticsViewController>(); });
  ui::Storyboard::registerScene(board, "KQWScoreViewController", [] { return std::make_shared<KQWScoreViewController>(); });
  ui::Storyboard::registerScene(board, "KQWScoreDetailController", [] { return std::make_shared<KQWScoreDetailController>(); });
  ui::Storyboard::registerSegue(board, "KQWScoreViewController", "scoredetail", ui::SegueKind::push,
                                "KQWScoreDetailController");
  ui::Storyboard::registerSegue(board, "KQWScoreDetailController", "score2taskinfolist", ui::SegueKind::push,
                                "TaskInfoListViewController");
  ui::Storyboard::registerScene(board, "KQWInnerRankViewController",
                                [] { return std::make_shared<KQWInnerRankViewController>(); });
  ui::Storyboard::registerScene(board, "RelationViewController", [] { return std::make_shared<KQWRelationViewController>(); });
  ui::Storyboard::registerScene(board, "KQWNoticesListViewController",
                                [] { return std::make_shared<KQWNoticesListViewController>(); });
  ui::Storyboard::registerScene(board, "KQWFeedbackViewController",
                                [] { return std::make_shared<KQWFeedbackViewController>(); });
  ui::Storyboard::registerScene(board, "KQWAboutViewController", [] { return std::make_shared<KQWAboutViewController>(); });
}
