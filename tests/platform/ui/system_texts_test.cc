// The platform's own control texts follow the preferred languages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/bundle.h"
#include "platform/ui/bar_items.h"
#include "platform/ui/system_texts.h"

namespace {

using platform::foundation::Bundle;
namespace ui = platform::ui;

// The preferred languages are shared state outside the fixture. `saved_` is filled when the test
// object is constructed, before the body changes them, and TearDown puts them back even after a
// failed assertion.
class SystemTextsTest : public ::testing::Test {
 protected:
  void TearDown() override { Bundle::setPreferredLocalizations(saved_); }
  std::vector<std::string> saved_ = Bundle::preferredLocalizations();
};

TEST_F(SystemTextsTest, TheFirstPreferredLanguageThatHasTheTextGivesIt) {
  struct Case {
    // Tried in order. "en-GB" settles on English although Chinese follows, while "zh-TW" does not
    // fall back to the simplified texts that plain "zh" gets.
    std::vector<std::string> languages;
    const char* english;
    const char* shown;
  } cases[] = {
      {{"zh-Hans", "en"}, "Use Photo", "使用照片"},
      {{"zh-Hans-CN"}, "Cancel", "取消"},
      {{"zh_CN"}, "Retake", "重拍"},
      {{"zh"}, "Done", "完成"},
      {{"en", "zh-Hans"}, "Cancel", "Cancel"},
      {{"en-GB", "zh-Hans"}, "Cancel", "Cancel"},
      // A language without texts is passed over; traditional Chinese has none.
      {{"fr", "zh-Hans"}, "Send", "发送"},
      {{"zh-Hant", "zh-Hans"}, "Send", "发送"},
      {{"zh-TW"}, "Send", "Send"},
      {{}, "Send", "Send"},
      // A text no language has stays as it is.
      {{"zh-Hans"}, "Unlisted", "Unlisted"},
  };
  for (const Case& c : cases) {
    Bundle::setPreferredLocalizations(c.languages);
    // The empty list needs its own branch, since indexing it would be undefined.
    EXPECT_EQ(ui::systemText(c.english), c.shown) << c.english << " in " << (c.languages.empty() ? "" : c.languages[0]);
  }
}

TEST_F(SystemTextsTest, SystemBarItemsAreTitledInThePreferredLanguage) {
  // Both items are created before the languages are set, so the expectations hold only if the
  // title is looked up when displayTitle() is called and not fixed at creation.
  auto cancel = ui::BarButtonItem::initWithBarButtonSystemItem_action(ui::BarButtonSystemItem::cancel, nullptr);
  auto trash = ui::BarButtonItem::initWithBarButtonSystemItem_action(ui::BarButtonSystemItem::trash, nullptr);
  Bundle::setPreferredLocalizations({"zh-Hans", "en"});
  EXPECT_EQ(cancel->displayTitle(), "取消");
  EXPECT_EQ(trash->displayTitle(), "删除");
  Bundle::setPreferredLocalizations({"en"});
  EXPECT_EQ(cancel->displayTitle(), "Cancel");
  cancel->title = "关闭";
  EXPECT_EQ(cancel->displayTitle(), "关闭") << "a title of its own wins";
}

}  // namespace
