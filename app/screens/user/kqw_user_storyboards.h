// The "Main_iPhone" scenes of the user's centre: "KQWSelfTabViewController"
// and "KQWLogisticsViewController" (the main screen's tabs),
// "KQWScoreViewController" (with its segue "scoredetail"),
// "KQWInnerRankViewController", "RelationViewController",
// "KQWNoticesListViewController", "KQWFeedbackViewController",
// "KQWAboutViewController".
#pragma once

void KQWRegisterUserStoryboards();
