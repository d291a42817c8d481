// The "Main_iPhone" scenes of the user's centre: "KQWSelfTabViewController"
// and "KQWLogisticsViewController" (the main screen's tabs),
// "KQWScoreViewController" (with its segue "scoredetail"),
// "KQWScoreDetailController" (its segue "score2taskinfolist" leads to the
// scene's task list),
// "KQWInnerRankViewController", "RelationViewController",
// "KQWNoticesListViewController", "KQWFeedbackViewController",
// "KQWAboutViewController".
#pragma once

void KQWRegisterUserStoryboards();
