// Seeded mutation loops over what pages and servers hand the kit: command
// addresses, the fetched queue, "<client>" result pages and configuration
// files with their descriptors. Bounded in iterations; run under ASan.
#include <gtest/gtest.h>

#include <random>

#include "kits/account/PEXOLib/Classes/PEXOCache/PEXOCacheService.h"
#include "kits/account/PEXOLib/Classes/PEXOInterfaceFactory.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/text.h"
#include "platform/ui/window.h"
#include "tests/kits/account/web_test_support.h"
#include "tests/support/memory_network.h"
#include "tests/support/seeded_mutation.h"

namespace fnd = platform::foundation;
namespace ui = platform::ui;
namespace drv = platform::ui::testing;

namespace {

// Damaged commands, pages and files: syntax bytes, stretches dropped or repeated.
using M = fqtest::Mutation;
// The length 38 is spelled out because the alphabet holds a zero byte: a view made from the
// literal alone would end there and lose that byte and the \xff after it.
const M kEdits(M::kInsert | M::kErase | M::kReplace | M::kRepeat | M::kCut, 4, 3,
               std::string_view("/{}[]\":,+%0123456789abcAZ_<>&;\\\xE2\x80\xA8 \n\x00\xff", 38));

struct Echo : PEXOPlugin {
  // Counts the commands that got through, so the test can show that the damaged input was not
  // simply refused altogether.
  int runs = 0;
  Echo() {
    // The reply sends back both the parameters and the callback id, which puts damaged text from
    // each into the script that is built.
    addOperation("echo", [this](const Command& c) {
      ++runs;
      toCallBackSuccess_callBackId(c->paramsInfo, c->callBackId);
    });
  }
};

class PexoWebFuzz : public accounttest::FreshStores {
 protected:
  void SetUp() override {
    FreshStores::SetUp();
    peer.prepare();
    window = std::make_shared<ui::Window>();
    window->makeKeyAndVisible();
  }
  void TearDown() override {
    // The views go with the window, and the loop then runs out their queued work while the stores
    // are still in place.
    window.reset();
    fnd::RunLoop::main().runUntilIdle();
    FreshStores::TearDown();
  }
  // Mutated pages and configuration files name addresses: those off
  // loopback are answered from memory (the peer stays on the wire).
  fqtest::MemoryNetwork network;
  accounttest::PagesPeer& peer = accounttest::PagesPeer::shared();
  std::shared_ptr<ui::Window> window;
};

}  // namespace

TEST_F(PexoWebFuzz, CommandsQueueAndClientResults) {
  // A fixed seed makes a failing iteration repeatable.
  std::mt19937 rng(20261226);
  auto page = std::make_shared<accounttest::ScriptedPage>();
  auto view = PEXOMainWebView::create(ui::Rect(0, 0, 320, 480));
  view->page = page;
  window->addSubview(view);
  auto echo = std::make_shared<Echo>();
  view->addPlugin(echo);
  view->loadHTMLString_baseURL("<body>p</body>", peer.mobile("/wendrel/login"));
  ASSERT_TRUE(drv::pumpUntil([&] { return !view->isLoading(); }));
  // The seeds differ in shape: slashes inside the parameters, a plain object, a "<client>" result
  // inside JSON, and "finish//3" with no parameters at all.
  const std::vector<std::string> seeds = {"echo/{\"a\":[1,2,{\"b\":\"/x/\"}]}/cb_1", "getAccountsInfo/{}/7",
                                          "loginSucceed/{\"result\":\"<client><data><res><uid>1</uid></res></data></client>\"}/2",
                                          "action_remove_share_account/{\"uid\":\"5\"}/9", "finish//3"};
  for (int i = 0; i < 1500; ++i) {
    std::string content = fqtest::Mutate(seeds[rng() % seeds.size()], rng, kEdits);
    // Assigning the list drops what an earlier pass left unfetched. About one pass in five also
    // queues a damaged list in JSON form.
    page->queued = {fqtest::Mutate(seeds[rng() % seeds.size()], rng, kEdits)};
    if (rng() % 5 == 0) page->queued.push_back(fqtest::Mutate("[\"echo/{}/1\"]", rng, kEdits));
    // Escaping carries the damaged bytes inside a well-formed address, so the damage meets the
    // command reader and not just the address parser.
    view->navigate(platform::network::URLRequest("pexo://" + fnd::text::addPercentEscapes(content)),
                   ui::WebViewNavigationType::other);
    // Draining now and then lets callbacks and queue fetches mix with new navigations instead of
    // all waiting for the end.
    if (i % 50 == 0) fnd::RunLoop::main().runUntilIdle();
  }
  fnd::RunLoop::main().runUntilIdle();
  for (const auto& s : page->scriptsStartingWith("window.pexo_bridge.callback")) {
    // The id is the text between the first "(" and the first ",": "callbackSuccess(7, {})" gives
    // "7". It stands in the script without quotes, so 1 to 32 letters, digits or underscores is
    // all it may hold.
    size_t open = s.find('('), comma = s.find(',');
    std::string id = s.substr(open + 1, comma - open - 1);
    EXPECT_TRUE(!id.empty() && id.size() <= 32 && id.find_first_not_of(
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") == std::string::npos) << s;
  }
  // Without a command that ran, the loop over the replies could pass with nothing to look at.
  EXPECT_GT(echo->runs, 0);

  const std::string client = fqpeer::AccountPagesModule::clientResult("77", "N") ;
  for (int i = 0; i < 300; ++i) {
    // The leading line break and space stay outside the mutation.
    page->body = "\n " + fqtest::Mutate(client, rng, kEdits);
    page->whiteList = fqtest::Mutate(R"([{"title":"t","url":"http://h:1/p"}])", rng, kEdits);
    view->loadHTMLString_baseURL("<body>r</body>", peer.mobile("/wendrel/client"));
    ASSERT_TRUE(drv::pumpUntil([&] { return !view->isLoading(); }));
    (void)view->checkInWhiteList("http://h:1/p");
  }
}

TEST_F(PexoWebFuzz, ConfigurationFilesAndDescriptors) {
  std::mt19937 rng(7);
  auto m = PEXOMainManager::sharedManager();
  m->setTpl("wwdemo");
  auto service = PEXOCacheService::sharedInstance();
  // The module id in the configuration is this host name plus "/p/a.html" with no scheme, the same
  // text loadCachePage is asked for below.
  std::string host = PEXOHosts::hostName(peer.peer.settings().at("PEXO_MOBILE_HOST"));
  std::string config = R"({"authorized_domains":["a"],"fast_reg_sms_num":"1","global_share_strategy":"choice",)"
                       R"("specific_share_strategy":{"wwdemo":"silent"},"cache":{"enabled":true,"modules":[)"
                       R"({"id":")" + host + R"(/p/a.html","ref":")" + peer.config("/desc/a") + R"("}]}})";
  for (int i = 0; i < 120; ++i) {
    peer.pages->setPage("a", int64_t(rng() % 3), fqtest::Mutate("<p>page</p>", rng, kEdits),
                        rng() % 2 ? std::optional<std::string>(fqtest::Mutate("0123456789abcdef0123456789abcdef", rng, kEdits))
                                  : std::nullopt);
    // Passes 0, 3, 6 and so on send the configuration undamaged, so the damaged page and
    // descriptor behind it are reached too.
    peer.pages->setConfig(i % 3 ? fqtest::Mutate(config, rng, kEdits) : config);
    int done = 0;
    service->syncCacheStatusOnCompletion_error([&] { ++done; }, [&] { ++done; });
    // Completion and error raise the same counter: a sync must end in one of them, and ending in
    // both at once would miss the value 1.
    ASSERT_TRUE(drv::pumpUntil([&] { return done == 1; })) << i;
    (void)service->loadCachePage(host + "/p/a.html");
  }
}
