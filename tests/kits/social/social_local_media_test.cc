// Text message and e-mail shares: the link converted at the peer before the
// composer, the mail's attachment, the outcomes and their statistics.
#include <gtest/gtest.h>

#include "kits/social/KSSocialShareLocalMediaViewController.h"
#include "kits/social/KSSocialShareTheme.h"
#include "platform/device/device_profile.h"
#include "platform/foundation/clock.h"
#include "platform/ui/testing/driver.h"
#include "tests/kits/social/social_test_support.h"

namespace {

namespace ui = platform::ui;
namespace drv = platform::ui::testing;

// Takes text message and e-mail shares as far as the system composer, then plays the user by
// calling the composer's send, cancel, draft or failure. The screen has the link converted at the
// peer before it presents the composer, so open() runs the main loop until one appears. The
// outcome reaches the recorder at once, while the window closes some time later, which
// closesLater() checks. Device profile, clock and the lists of sent items are shared by the
// process, so they are reset around each test.
class SocialLocalMediaTest : public socialtest::PeerKit {
 protected:
  void SetUp() override {
    PeerKit::SetUp();
    platform::foundation::setCurrentClock(clock_);
    platform::device::DeviceProfile::update([](auto& p) {
      p.canSendText = true;
      p.canSendMail = true;
    });
    registerKit({"sms", "email"});
    KSSocialShareTheme::buildDefaultTheme();
    ui::MessageComposeViewController::resetSentMessages();
    ui::MailComposeViewController::resetSentMails();
    app_->makeKeyAndVisible();
  }
  void TearDown() override {
    KSSocialBaseViewController::closeAll();
    app_->setHidden(true);
    platform::device::DeviceProfile::setCurrent(savedProfile_);
    platform::foundation::setCurrentClock(nullptr);
    PeerKit::TearDown();
  }
  std::shared_ptr<KSSocialShareContent> content() {
    // Markup and ampersands in both text and link tell the two bodies apart: the message keeps
    // them as they are, the mail escapes them.
    auto c = KSSocialShareContent::shareContentWithDescription_url_title("蕨羽 <b>任务</b> & 奖励", "http://fq/task/9?a=1&b=2",
                                                                         "蕨羽任务");
    c->addApikey("light");
    return c;
  }
  // Shows the screen and waits for its composer.
  template <class Composer>
  std::shared_ptr<Composer> open(const std::string& type, std::shared_ptr<KSSocialShareContent> c) {
    // The recorder is bound to the result_ of this moment, so a test that wants a fresh one must
    // replace it before calling open().
    screen_ = std::make_shared<KSSocialShareLocalMediaViewController>(type, c, socialtest::recorder(result_));
    screen_->show(true);
    auto& loop = platform::foundation::RunLoop::main();
    loop.runUntil([&] { return screen_->presentedViewController() != nullptr; }, 8000);
    // Null when the wait ran out or another kind of composer came up, so callers assert on it
    // before use.
    return std::dynamic_pointer_cast<Composer>(screen_->presentedViewController());
  }
  // True only if the window is still up after 300 and gone after 1100 in all. Time counts from the
  // call, so it belongs right after the user's action.
  bool closesLater() {
    auto& loop = platform::foundation::RunLoop::main();
    loop.runFor(300);
    bool stillUp = KSSocialBaseViewController::currentWindow() != nullptr;
    loop.runFor(800);
    return stillUp && !KSSocialBaseViewController::currentWindow();
  }
  std::shared_ptr<platform::foundation::ManualClock> clock_ = std::make_shared<platform::foundation::ManualClock>();
  std::shared_ptr<socialtest::Result> result_ = std::make_shared<socialtest::Result>();
  std::shared_ptr<KSSocialShareLocalMediaViewController> screen_;
  std::shared_ptr<ui::Window> app_ = std::make_shared<ui::Window>(ui::Screen::bounds());
  // Copied when the fixture is built, before SetUp switches on text and mail.
  platform::device::DeviceProfile savedProfile_ = platform::device::DeviceProfile::current();
};

TEST_F(SocialLocalMediaTest, SentMessageCarriesTheConvertedLinkAndStatisticsTheOriginal) {
  auto composer = open<ui::MessageComposeViewController>("sms", content());
  ASSERT_TRUE(composer);
  EXPECT_EQ(screen_->viewType(), KSSocialViewTypeSMS);
  std::string converted = KSSocialAPIRequest::urlForHost("KS_API_HOST", "/s/1");
  EXPECT_EQ(composer->body, "蕨羽 <b>任务</b> & 奖励 " + converted);
  EXPECT_EQ(composer->modalPresentationStyle, ui::ModalPresentationStyle::formSheet);
  // Only the body gets the converted link; the screen keeps the original one for the statistics.
  EXPECT_EQ(screen_->shareUrl, "http://fq/task/9?a=1&b=2");
  platform::foundation::RunLoop::main().runFor(400);
  socialtest::snapshotKitWindow("social-sms-phone.png");
  composer->recipients = {"10086"};
  composer->send();
  EXPECT_EQ(result_->calls, 1);
  EXPECT_EQ(result_->code, KSSocialResultSuccess);
  EXPECT_EQ(result_->platform, "sms");
  // Already cleared when the result is in, yet the statistics call below carries the original
  // link, so the link has to be read before it is cleared.
  EXPECT_FALSE(screen_->shareUrl);
  EXPECT_TRUE(closesLater());
  // The statistics go out after the result, so the loop must run on. The conversion before the
  // composer has already left an entry for back() to read.
  ASSERT_TRUE(platform::foundation::RunLoop::main().runUntil(
      [&] { return social_->calls().back().path == "/social/api/2.0/share/statistics"; }, 8000));
  auto stats = social_->calls().back();
  EXPECT_EQ(stats.params["url"], "http://fq/task/9?a=1&b=2");
  EXPECT_EQ(stats.params["media_type"], "sms");
}

TEST_F(SocialLocalMediaTest, MessageOutcomes) {
  struct Case {
    std::function<void(ui::MessageComposeViewController&)> user;
    KSSocialResultCode code;
    // 0 stands for no error to check, as with the cancelled message.
    int64_t error;
  } cases[] = {{[](auto& c) { c.cancel(); }, KSSocialResultCancel, 0},
               {[](auto& c) { c.failSending(); }, KSSocialResultFailed, 1009}};
  for (const auto& c : cases) {
    // A new result for each case, so that one call per case can be counted.
    result_ = std::make_shared<socialtest::Result>();
    auto composer = open<ui::MessageComposeViewController>("sms", content());
    ASSERT_TRUE(composer);
    c.user(*composer);
    EXPECT_EQ(result_->calls, 1);
    EXPECT_EQ(result_->code, c.code);
    if (c.error) {
      ASSERT_TRUE(result_->error);
      EXPECT_EQ(result_->error->code(), c.error);
      EXPECT_EQ(result_->error->localizedDescription(), "信息发送失败");
    }
    EXPECT_TRUE(closesLater());
  }
}

TEST_F(SocialLocalMediaTest, MailBodyIsEscapedAndAFailedConversionKeepsTheLink) {
  // The peer refuses the conversion. The share must go on with the original link, whose "&"
  // becomes "&amp;" in the HTML body.
  social_->script("/social/api/2.0/share/back/url", fqpeer::Reply::json(R"({"error_code":100,"error_msg":"x"})"));
  auto composer = open<ui::MailComposeViewController>("email", content());
  ASSERT_TRUE(composer);
  EXPECT_EQ(screen_->viewType(), KSSocialViewTypeEmail);
  EXPECT_EQ(composer->mail().subject, "蕨羽任务");
  EXPECT_TRUE(composer->mail().bodyIsHTML);
  EXPECT_EQ(composer->mail().body, "蕨羽 &lt;b&gt;任务&lt;/b&gt; &amp; 奖励 http://fq/task/9?a=1&amp;b=2");
  EXPECT_TRUE(composer->mail().attachments.empty());
  platform::foundation::RunLoop::main().runFor(400);
  socialtest::snapshotKitWindow("social-email-phone.png");
  // A mail saved as a draft counts as cancelled, not as sent.
  composer->saveDraft();
  EXPECT_EQ(result_->code, KSSocialResultCancel);
  EXPECT_TRUE(closesLater());
  // Checked after closesLater() has run the loop for 1100, so a statistics call posted with the
  // outcome has had time to go out.
  for (const auto& call : social_->calls()) EXPECT_NE(call.path, "/social/api/2.0/share/statistics");
}

TEST_F(SocialLocalMediaTest, MailAttachmentsFromTheLastPicture) {
  std::string base = KSSocialAPIRequest::urlForHost("KS_API_HOST", "/social/media/");
  struct Case {
    const char* name;
    std::function<void(KSSocialShareContent&)> add;
    // An empty file name means that no attachment is expected.
    std::string file, type;
  } cases[] = {
      {"link to a gif, after an earlier picture",
       [&](KSSocialShareContent& c) {
         // This blank image alone would give "share.jpg", as the second case shows, so "share.gif"
         // proves that the later link was taken.
         c.addImageWithThumbImage_imageSource(nullptr, ui::Image::blank(4, 4));
         c.addImageWithThumbImage_imageUrl(nullptr, base + "pic.gif");
       },
       "share.gif", "image/gif"},
      {"an image", [](KSSocialShareContent& c) {
         c.addImageWithThumbImage_imageSource(nullptr, ui::Image::blank(4, 4));
       }, "share.jpg", "image/jpeg"},
      {"a missing link", [&](KSSocialShareContent& c) { c.addImageWithThumbImage_imageUrl(nullptr, base + "none.png"); },
       "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto shared = content();
    c.add(*shared);
    auto composer = open<ui::MailComposeViewController>("email", shared);
    ASSERT_TRUE(composer);
    const auto& attachments = composer->mail().attachments;
    if (c.file.empty()) {
      EXPECT_TRUE(attachments.empty());
    } else {
      ASSERT_EQ(attachments.size(), 1u);
      EXPECT_EQ(attachments[0].filename, c.file);
      EXPECT_EQ(attachments[0].type, c.type);
    }
    composer->send();
    EXPECT_EQ(result_->code, KSSocialResultSuccess);
    EXPECT_TRUE(closesLater());
  }
}

}  // namespace
