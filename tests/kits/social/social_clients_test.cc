// Shares through QQ, WeChat and the messenger with recording stand-ins of
// their kits registered by name; the link conversion and statistics go to
// the social peer.
#include <gtest/gtest.h>

#include <filesystem>

#include "kits/social/KSSocialShareClients.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/class_registry.h"
#include "platform/foundation/plist.h"
#include "platform/ui/window.h"
#include "tests/kits/social/social_test_support.h"

namespace {

namespace ui = platform::ui;
using platform::foundation::ClassRegistry;
using platform::foundation::Value;
using socialtest::recorder;
using socialtest::Result;

// Records what is sent instead of opening QQ. Both send calls put their messages in one list in
// call order, and only the bool tells Qzone from a chat with a friend.
struct QQStandIn : KSQQApi {
  std::vector<std::pair<bool, KSQQMessage>> sent;  // (to Qzone, message)
  int sendCode = 0;
  // The second member is the result text the tests vary: "0" is reported as success, "-4" as
  // cancel and "-1" as a failure with code 1008.
  KSQQResponse answer{2, "0"};
  bool isQQInstalled() override { return true; }
  bool isQQSupportApi() override { return true; }
  // The message is recorded before sendCode is returned, so a refused send still shows up in the
  // list.
  int sendReq(const KSQQMessage& m) override { sent.push_back({false, m}); return sendCode; }
  int sendReqToQZone(const KSQQMessage& m) override { sent.push_back({true, m}); return sendCode; }
  // Ignores the address and answers inside the call. A test must set the answer first, and can
  // read the result as soon as the client's handleOpenURL returns.
  bool handleOpenURL(const std::string&, KSQQApiDelegate* d) override { d->onResp(answer); return true; }
};

// The WeChat counterpart: sends are recorded and always accepted, and errCode in the prepared
// answer decides the outcome. The tests use -2 for a cancel and -3 for a failure.
struct WXStandIn : KSWXApi {
  std::vector<KSWXSendMessageReq> sent;
  std::string appId;
  KSWXResponse answer;
  bool registerApp(const std::string& id) override { appId = id; return true; }
  bool isWXAppInstalled() override { return true; }
  bool isWXAppSupportApi() override { return true; }
  bool sendReq(const KSWXSendMessageReq& r) override { sent.push_back(r); return true; }
  bool handleOpenURL(const std::string&, KSWXApiDelegate* d) override { d->onResp(answer); return true; }
};

struct RavloUrl : KestuRavloUrlRequest {
  // Setters store under short names. Reading a name that was never set gives an empty string, so a
  // missing field shows as a failed comparison and not as a crash.
  std::map<std::string, std::string> fields;
  KSBytes thumb;
  void setTitle(const std::string& t) override { fields["title"] = t; }
  void setThumbData(const KSBytes& d) override { thumb = d; }
  void setDesc(const std::string& d) override { fields["desc"] = d; }
  void setLinkUrl(const std::string& u) override { fields["link"] = u; }
  void setThumbUrl(const std::string& u) override { fields["thumbUrl"] = u; }
};
struct RavloPicture : KestuRavloPictureRequest {
  std::map<std::string, std::string> fields;
  KSBytes image;
  void setTitle(const std::string& t) override { fields["title"] = t; }
  // Only the fact that a thumbnail came is noted here; its bytes are not kept, unlike the picture
  // itself.
  void setThumbData(const KSBytes&) override { fields["thumb"] = "1"; }
  void setImageData(const KSBytes& d) override { image = d; }
  void setImageUrl(const std::string& u) override { fields["imageUrl"] = u; }
};
// Keeps requests as base class pointers, so a test finds out by dynamic_cast whether a link or a
// picture request was built.
struct RavloStandIn : KestuRavloShareLib {
  std::string registered;
  bool accept = true;
  std::vector<std::shared_ptr<KestuRavloRequest>> sent;
  int answerCode = 0;
  void registerApp(const std::string& k) override { registered = k; }
  bool canOpenKestuRavlo() override { return true; }
  // The request is stored even when accept is false, which lets the Messenger test look at a
  // request that was refused.
  bool shareRequest(const std::shared_ptr<KestuRavloRequest>& r) override { sent.push_back(r); return accept; }
  bool handleOpenURL(const std::string&, KestuRavloShareLibResult* d) override {
    KestuRavloResponse r;
    r.errorCode = answerCode;
    d->didShareResult(r);
    return true;
  }
};

// Fills the pixels from a generator with a fixed seed, so the same size gives the same picture on
// every run. The noise compresses badly, which keeps the JPEG large enough for limit tests.
// Unsigned arithmetic wraps by definition, and the top byte is taken because the low bits of such
// a generator repeat quickly.
ui::ImagePtr picture(int w, int h) {
  std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
  uint32_t seed = 7;
  for (auto& b : rgba) b = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
  return ui::Image::fromRGBA(w, h, std::move(rgba), false);
}

// The length 43 has to be passed because the data holds zero bytes; without it the string would
// end at the first one, after seven bytes.
KSBytes gif() {
  std::string g("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff\x21\xf9\x04\x01\x00\x00\x00\x00"
                "\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b", 43);
  return KSBytes(g.begin(), g.end());
}

class SocialClientsTest : public socialtest::PeerKit {
 protected:
  void SetUp() override {
    PeerKit::SetUp();
    registerKit({"qqdenglu", "qqfriend", "weixin_session", "weixin_timeline", "ravlo"});
    auto& reg = ClassRegistry::shared();
    reg.registerClass<KSQQApi>(kKSQQApiClass, [q = qq_] { return q; });
    reg.registerClass<KSWXApi>(kKSWXApiClass, [w = wx_] { return w; });
    reg.registerClass<KestuRavloShareLib>(kKestuRavloShareLibClass, [r = ravlo_] { return r; });
    // Requests are the opposite case: every share needs its own object, so this factory makes a
    // new one per call.
    reg.registerClass<KestuRavloUrlRequest>(kKestuRavloUrlRequestClass, [] { return std::make_shared<RavloUrl>(); });
    reg.registerClass<KestuRavloPictureRequest>(kKestuRavloPictureRequestClass,
                                                [] { return std::make_shared<RavloPicture>(); });
    window_->makeKeyAndVisible();
  }
  void TearDown() override {
    auto& reg = ClassRegistry::shared();
    for (const char* n : {kKSQQApiClass, kKSWXApiClass, kKestuRavloShareLibClass, kKestuRavloUrlRequestClass,
                          kKestuRavloPictureRequestClass})
      reg.unregisterClass(n);
    KSSocialShareQQ::destroyQQ();
    KSSocialShareWX::destroyWX();
    KSSocialShareRavlo::destroyRavlo();
    window_->setHidden(true);
    PeerKit::TearDown();
  }
  // Content with a link and no picture. Tests that need a thumbnail add one, and the WeChat text
  // test depends on there being none. The key "light" comes back later as statis_client_id in the
  // statistics call.
  std::shared_ptr<KSSocialShareContent> link(const std::string& url = "http://fq/task/1") {
    auto c = KSSocialShareContent::shareContentWithDescription_url_title("做任务", url, "蕨羽");
    c->addApikey("light");
    return c;
  }
  // Runs the main loop until the condition holds or 8000 ms pass, and returns whether it held.
  // Link shares need it because the message goes out only after the peer has answered the
  // conversion.
  bool waitUntil(const std::function<bool()>& pred) { return platform::foundation::RunLoop::main().runUntil(pred, 8000); }
  std::shared_ptr<QQStandIn> qq_ = std::make_shared<QQStandIn>();
  std::shared_ptr<WXStandIn> wx_ = std::make_shared<WXStandIn>();
  std::shared_ptr<RavloStandIn> ravlo_ = std::make_shared<RavloStandIn>();
  std::shared_ptr<ui::Window> window_ = std::make_shared<ui::Window>(ui::Screen::bounds());
};

TEST(SocialThumbnails, LimitEdges) {
  auto img = picture(300, 200);
  // The picture's own encoded size serves as the limit, so the edge is hit exactly without writing
  // down a byte count that depends on the encoder.
  KSBytes full = img->jpegData(1.0);
  EXPECT_EQ(KSSocialThumbnailJPEG(img, full.size() + 1), full);          // below the limit: kept
  EXPECT_NE(KSSocialThumbnailJPEG(img, full.size()), full);              // at the limit: scaled
  // With the third argument true a picture of exactly the limit is kept; with the default, the
  // same size is already too big, as the line above shows.
  EXPECT_EQ(KSSocialThumbnailJPEG(img, full.size(), true), full);        // QQ pictures: only above
  auto scaled = ui::Image::fromData(KSSocialThumbnailJPEG(img, full.size()));
  // The longer side becomes 200 and the ratio is kept: 300 by 200 turns into 200 by 200 * 200 /
  // 300 = 133.3, cut to 133.
  EXPECT_EQ(scaled->pixelWidth(), 200);
  EXPECT_EQ(scaled->pixelHeight(), 133);
}

TEST_F(SocialClientsTest, QQLinkShareConvertsSendsAndReports) {
  auto r = std::make_shared<Result>();
  auto c = link();
  // Thumbnail and source differ in width, 60 against 10, so the width of the preview tells which
  // of the two was sent.
  c->addImageWithThumbImage_imageSource(picture(60, 40), picture(10, 10));
  auto qq = KSSocialShareQQ::shareQQ();
  qq->shareToQQWithPlatformType_content_result("qqdenglu", c, recorder(r));
  // Nothing has been sent when the share call returns; the client first asks the peer for a
  // converted link.
  ASSERT_TRUE(waitUntil([&] { return !qq_->sent.empty(); }));
  auto [toQZone, msg] = qq_->sent[0];
  EXPECT_TRUE(toQZone);
  EXPECT_EQ(msg.kind, KSQQMessage::News);
  EXPECT_EQ(msg.url, peer_.baseURL("KS_API_HOST") + "/s/1");
  EXPECT_EQ(msg.title, "蕨羽");
  EXPECT_EQ(ui::Image::fromData(msg.previewImageData)->pixelWidth(), 60);
  // handleApp marks which application's answer is awaited. It is set once the message is out and
  // goes back to 0 when the answer has been handled.
  EXPECT_EQ(KSSocialConfig::currentConfig()->handleApp, KSSocialHandleAppQQ);
  // The conversion is asked for as "qqfriend" although the share is for "qqdenglu"; the statistics
  // call further down carries the real platform.
  EXPECT_EQ(social_->calls()[0].params["media_type"], "qqfriend");

  EXPECT_TRUE(qq->handleOpenURL("tencent100000000://response"));
  EXPECT_EQ(KSSocialConfig::currentConfig()->handleApp, 0);
  EXPECT_EQ(r->code, KSSocialResultSuccess);
  EXPECT_EQ(r->platform, "qqdenglu");
  // Call 0 was the conversion. Call 1, the statistics, follows only after a successful answer and
  // travels over the network, so it has to be waited for although the result block has already
  // run.
  ASSERT_TRUE(waitUntil([&] { return social_->calls().size() == 2; }));
  auto stat = social_->calls()[1];
  EXPECT_EQ(stat.params["url"], "http://fq/task/1");  // the content's own link
  EXPECT_EQ(stat.params["media_type"], "qqdenglu");
  EXPECT_EQ(stat.params["statis_client_id"], "light");
}

TEST_F(SocialClientsTest, FailedConversionAndAnswerCodes) {
  // Makes the peer refuse the conversion. The share must still go out, falling back to the
  // content's own link, so a failing link service does not block sharing.
  social_->script("/social/api/2.0/share/back/url", fqtest::Reply::json(R"({"error_code":1,"error_msg":"x"})"));
  auto r = std::make_shared<Result>();
  auto qq = KSSocialShareQQ::shareQQ();
  qq->shareToQQWithPlatformType_content_result("qqfriend", link(), recorder(r));
  ASSERT_TRUE(waitUntil([&] { return !qq_->sent.empty(); }));
  EXPECT_FALSE(qq_->sent[0].first);
  EXPECT_EQ(qq_->sent[0].second.url, "http://fq/task/1");
  EXPECT_TRUE(qq_->sent[0].second.previewImageData.empty());  // no thumbnail, no icon
  qq_->answer = {2, "-4"};
  qq->handleOpenURL("x");
  // A cancel is no error: the code says Cancel and the error object stays empty. The "-1" answer
  // below gives both Failed and an error.
  EXPECT_EQ(r->code, KSSocialResultCancel);
  EXPECT_FALSE(r->error);

  auto f = std::make_shared<Result>();
  // A direct picture share has no link to convert, so the message is sent within the call and no
  // wait is needed.
  qq->shareImageWithShareType_thumbImage_imageData_title_description_result("qqfriend", nullptr, gif(), "t", "d", recorder(f));
  qq_->answer = {2, "-1"};
  qq->handleOpenURL("x");
  EXPECT_EQ(f->code, KSSocialResultFailed);
  EXPECT_EQ(f->error->localizedDescription(), "QQ分享发生错误");
  EXPECT_EQ(f->error->code(), 1008);
}

TEST_F(SocialClientsTest, QQSendCodesAndSecondShare) {
  auto qq = KSSocialShareQQ::shareQQ();
  // A code other than 0 from the send means QQ never opened, so the block is called at once,
  // without handleOpenURL. Code 5 has its own text about invalid content, while -1 gets the
  // general text with 1008.
  qq_->sendCode = 5;
  auto r = std::make_shared<Result>();
  qq->shareImageWithShareType_thumbImage_imageData_title_description_result("qqfriend", nullptr, gif(), "t", "d", recorder(r));
  EXPECT_EQ(r->code, KSSocialResultFailed);
  EXPECT_EQ(r->platform, "qqfriend");
  EXPECT_EQ(r->error->localizedDescription(), "分享的内容是无效的");
  qq_->sendCode = -1;
  // With no block to take the error, the client shows it as an alert made of the code and the text
  // on two lines.
  qq->shareImageWithShareType_thumbImage_imageData_title_description_result("qqfriend", nullptr, gif(), "t", "d", nullptr);
  ASSERT_TRUE(ui::AlertView::topAlert());
  EXPECT_EQ(ui::AlertView::topAlert()->message, "错误ID:1008\n错误信息:QQ分享发生错误");

  // A second share before the first one's answer: the first block is never called.
  qq_->sendCode = 0;
  auto first = std::make_shared<Result>(), second = std::make_shared<Result>();
  qq->shareImageWithShareType_thumbImage_imageData_title_description_result("qqfriend", nullptr, gif(), "t", "d", recorder(first));
  qq->shareImageWithShareType_thumbImage_imageData_title_description_result("qqfriend", nullptr, gif(), "t", "d", recorder(second));
  // One answer leads to one call, and it goes to the block of the latest share.
  qq->handleOpenURL("x");
  EXPECT_EQ(first->calls, 0);
  EXPECT_EQ(second->calls, 1);
}

TEST_F(SocialClientsTest, GifsPerTarget) {
  auto qq = KSSocialShareQQ::shareQQ();
  auto content = KSSocialShareContent::shareContentWithDescription_url_title("d", "http://u", "t");
  content->addImageWithThumbImage_imageData(nullptr, gif());
  // Type 1 asks for a picture share. It has to come after the picture is added, because the setter
  // leaves the type at 0 while the content has no pictures.
  content->setShareToAPPContentType(1);
  qq->shareToQQWithPlatformType_content_result("qqfriend", content, nullptr);
  qq->shareToQQWithPlatformType_content_result("qqdenglu", content, nullptr);
  // Picture shares skip the link conversion, so both messages are there without running the loop.
  ASSERT_EQ(qq_->sent.size(), 2u);
  // The same GIF is treated by target: a friend gets the original bytes, while for "qqdenglu" it
  // is re-encoded. 0xff is the first byte of every JPEG.
  EXPECT_TRUE(KSSocialUtility::isGifImage(qq_->sent[0].second.imageData));
  EXPECT_FALSE(qq_->sent[1].first);  // pictures go to QQ
  EXPECT_EQ(qq_->sent[1].second.imageData[0], 0xff);  // JPEG

  auto wx = KSSocialShareWX::shareWX();
  wx->shareToWXWithPlatformType_content_result("weixin_session", content, nullptr);
  wx->shareToWXWithPlatformType_content_result("weixin_timeline", content, nullptr);
  ASSERT_EQ(wx_->sent.size(), 2u);
  // A chat can play the animation, so the GIF goes as an emoticon with scene 0. The timeline gets
  // a plain picture with scene 1.
  EXPECT_TRUE(std::holds_alternative<KSWXMediaMessage::Emoticon>(wx_->sent[0].message.mediaObject));
  EXPECT_EQ(wx_->sent[0].scene, 0);
  EXPECT_TRUE(std::holds_alternative<KSWXMediaMessage::ImageObject>(wx_->sent[1].message.mediaObject));
  EXPECT_EQ(wx_->sent[1].scene, 1);
  EXPECT_EQ(wx_->sent[1].message.description, "d,http://u");
  EXPECT_EQ(KSSocialConfig::currentConfig()->handleApp, KSSocialHandleAppWeChat);

  // A picture by URL is fetched from the server first.
  auto byUrl = KSSocialShareContent::shareContentWithDescription_url_title("d", "http://u", "t");
  byUrl->addImageWithThumbImage_imageUrl(nullptr, peer_.url("KS_API_HOST", "/social/media/pic.jpg"));
  byUrl->setShareToAPPContentType(1);
  wx->shareToWXWithPlatformType_content_result("weixin_session", byUrl, nullptr);
  // Two messages are already in the list from the shares above, so the fetched picture is the
  // third.
  ASSERT_TRUE(waitUntil([&] { return wx_->sent.size() == 3; }));
  // std::get throws if the message holds another kind of media, which fails the test at this
  // point.
  auto& obj = std::get<KSWXMediaMessage::ImageObject>(wx_->sent[2].message.mediaObject);
  EXPECT_EQ(obj.data[0], 0xff);
  // No thumbnail was passed in, so this one had to be made by the client.
  EXPECT_FALSE(wx_->sent[2].message.thumbData.empty());
}

TEST_F(SocialClientsTest, WeChatTextOnlyLinkAndAnswers) {
  auto r = std::make_shared<Result>();
  auto wx = KSSocialShareWX::shareWX();
  wx->registerApp("wx0123");
  EXPECT_EQ(wx_->appId, "wx0123");
  wx->shareToWXWithPlatformType_content_result("weixin_timeline", link(), recorder(r));
  ASSERT_TRUE(waitUntil([&] { return !wx_->sent.empty(); }));
  // Without a picture and without an application icon there is nothing for a link card, so the
  // client sends text: the description, a space and the short link.
  EXPECT_TRUE(wx_->sent[0].bText);
  EXPECT_EQ(wx_->sent[0].text, "做任务 " + peer_.baseURL("KS_API_HOST") + "/s/1");
  wx_->answer.errCode = -2;
  wx->handleOpenURL("wx0123://");
  EXPECT_EQ(r->code, KSSocialResultCancel);
  EXPECT_EQ(r->platform, "weixin_timeline");

  auto f = std::make_shared<Result>();
  // This call takes the link as given and sends at once. Having a thumbnail, it becomes a media
  // message and not text.
  wx->shareWebPageWithShareType_message_url_thumbImage_result("weixin_session", {}, "http://u", picture(30, 30), recorder(f));
  EXPECT_FALSE(wx_->sent.back().bText);
  EXPECT_FALSE(wx_->sent.back().message.thumbData.empty());
  wx_->answer.errCode = -3;
  wx->handleOpenURL("x");
  EXPECT_EQ(f->error->localizedDescription(), "微信分享发生错误");
}

TEST_F(SocialClientsTest, ApplicationIconStandsInForAMissingThumbnail) {
  auto mainPath = platform::foundation::Bundle::main()->bundlePath();
  std::string folder = root_ + "/App.app";
  std::filesystem::create_directories(folder);
  // The width of 57 is the mark by which the icon is recognised in the checks below, both directly
  // and inside the messages.
  picture(57, 57)->writeToFile(folder + "/Icon-57.png");
  // The older top-level list names a file that does not exist, and the newer nested one names
  // "Icon-57" without its extension. Finding the icon shows that a missing file is passed over and
  // that ".png" is tried.
  platform::foundation::writePlistFile(folder + "/Info.plist",
                                       Value::dict({{"CFBundleIdentifier", "com.fernquill.test"},
                                                    {"CFBundleIconFiles", Value::array({"nosuch.png"})},
                                                    {"CFBundleIcons", Value::dict({{"CFBundlePrimaryIcon",
                                                        Value::dict({{"CFBundleIconFiles", Value::array({"Icon-57"})}})}})}}),
                                       platform::foundation::PlistFormat::Xml);
  platform::foundation::Bundle::setMainBundlePath(folder);
  auto icon = KSSocialApplicationIcon();
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->pixelWidth(), 57);

  auto wx = KSSocialShareWX::shareWX();
  wx->shareWebPageWithShareType_message_url_thumbImage_result("weixin_session", {}, "http://u", nullptr, nullptr);
  ASSERT_EQ(wx_->sent.size(), 1u);
  // In the text test a link without a thumbnail became plain text; here the icon is found, so it
  // goes out as a media message.
  EXPECT_FALSE(wx_->sent[0].bText);
  EXPECT_EQ(wx_->sent[0].message.thumbImage->pixelWidth(), 57);
  auto qq = KSSocialShareQQ::shareQQ();
  qq->shareWebPageWithShareType_url_title_description_thumbImage_result("qqfriend", "http://u", "t", "d", nullptr, nullptr);
  ASSERT_EQ(qq_->sent.size(), 1u);
  // QQ is given encoded bytes where WeChat is given an image object, so the preview is decoded
  // before its width is compared.
  EXPECT_EQ(ui::Image::fromData(qq_->sent[0].second.previewImageData)->pixelWidth(), 57);
  platform::foundation::Bundle::setMainBundlePath(mainPath);
}

TEST_F(SocialClientsTest, Messenger) {
  // Asking for the client is enough to register the application with the kit, using the API key of
  // the current configuration.
  auto ravlo = KSSocialShareRavlo::shareRavlo();
  EXPECT_EQ(ravlo_->registered, KSSocialConfig::currentConfig()->apiKey);
  auto c = link();
  // For a link request the address of the picture is passed on as thumbUrl and the kit loads it,
  // so the client fetches nothing.
  c->addImageWithThumbImage_imageUrl(nullptr, "http://pics/t.png");
  auto r = std::make_shared<Result>();
  ravlo->shareToRavloWithContent_result(c, recorder(r));
  ASSERT_TRUE(waitUntil([&] { return !ravlo_->sent.empty(); }));
  auto* req = dynamic_cast<RavloUrl*>(ravlo_->sent[0].get());
  ASSERT_TRUE(req);
  EXPECT_EQ(req->fields["thumbUrl"], "http://pics/t.png");
  EXPECT_EQ(req->fields["link"], peer_.baseURL("KS_API_HOST") + "/s/1");
  EXPECT_EQ(req->fields["desc"], "做任务");
  // Conversion uses the name "kesturavlo", while the caller's result names the platform "ravlo".
  EXPECT_EQ(social_->calls()[0].params["media_type"], "kesturavlo");
  ravlo_->answerCode = 2;
  ravlo->handleOpenURL("x");
  EXPECT_EQ(r->code, KSSocialResultCancel);
  EXPECT_EQ(r->platform, "ravlo");

  // Refused with no block: nothing is shown; with a block: 1011.
  ravlo_->accept = false;
  auto pic = KSSocialShareContent::shareContentWithDescription_url_title("d", "http://u", "t");
  ravlo->shareToRavloWithContent_result(pic, nullptr);
  EXPECT_FALSE(ui::AlertView::topAlert());
  auto f = std::make_shared<Result>();
  pic->addImageWithThumbImage_imageSource(nullptr, picture(20, 20));
  // Turns the same content into a picture share, which is built as another request class and sent
  // without a conversion. The refusal therefore reaches the block before the call returns.
  pic->setShareToAPPContentType(1);
  ravlo->shareToRavloWithContent_result(pic, recorder(f));
  EXPECT_EQ(f->error->localizedDescription(), "Veskarravlo分享发生错误");
  auto* picReq = dynamic_cast<RavloPicture*>(ravlo_->sent.back().get());
  ASSERT_TRUE(picReq);
  EXPECT_EQ(picReq->image[0], 0xff);
}

}  // namespace
