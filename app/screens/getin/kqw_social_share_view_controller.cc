/*
 * Shows five platforms as table rows with a switch each, and keeps each switch in line with
 * whether the social kit holds a valid token. The calls to the kit go through the replaceable
 * functions in accounts(), which all instances of the screen share. viewDidLoad builds the rows
 * and sets the switches; afterwards a change of a switch runs its process method, which hands the
 * platform's key and switch to bindKey_andSender. The order of platformKeys() ties keys, titles,
 * actions and switches together.
 */
#include "app/screens/getin/kqw_social_share_view_controller.h"

#include "app/screens/base/kqw_view_controller.h"
#include "kits/social/KSSocialShareSDK_Internal.h"
#include "platform/ui/bar_items.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"

namespace ui = platform::ui;

namespace {

// Wraps the kit's static functions so that each can be swapped. The empty argument in authorize
// fills the kit's uiDelegate parameter, which the screen's own signature leaves out.
KQWSocialShareViewController::Accounts kitAccounts() {
  KQWSocialShareViewController::Accounts a;
  a.isAccessTokenValid = [](const std::string& key) { return KSSocialShareSDK_Internal::isAccessTokenValidWithShareType(key); };
  a.clearAuthorize = [](const std::string& key) { KSSocialShareSDK_Internal::clearAuthorizeWithShareType(key); };
  a.authorize = [](const std::string& key, long mask, bool hidden, const std::optional<std::string>& lightKey,
                   const std::optional<std::string>& ksuss, KSSocialResultBlock result) {
    KSSocialShareSDK_Internal::
        authorizeWithShareType_supportedInterfaceOrientations_isStatusBarHidden_uiDelegate_lightApiKey_ksuss_result(
            key, mask, hidden, {}, lightKey, ksuss, std::move(result));
  };
  return a;
}

}  // namespace

// Built on first use and then shared; a function replaced through this reference stays replaced
// for later screens until resetAccounts puts the kit's own back. The reset assigns in place, so
// references taken earlier remain valid.
KQWSocialShareViewController::Accounts& KQWSocialShareViewController::accounts() {
  static Accounts a = kitAccounts();
  return a;
}

void KQWSocialShareViewController::resetAccounts() { accounts() = kitAccounts(); }

const std::vector<std::string>& KQWSocialShareViewController::platformKeys() {
  static const std::vector<std::string> keys{"qqdenglu", "qqweibo", "sinaweibo", "renren", "kaixin"};
  return keys;
}

KQWSocialShareViewController::KQWSocialShareViewController() : TableViewController(ui::TableViewStyle::grouped) {
  setTitle("社交账号绑定");
}

ui::Switch* KQWSocialShareViewController::switchFor(const std::string& key) const {
  // Must list the switches in the order of platformKeys(): the key's index picks the pointer, so
  // "sinaweibo" at index 2 gives swtSinaWb_. Before viewDidLoad the pointers are still null, and
  // so is the result for a known key.
  const std::shared_ptr<ui::Switch>* all[] = {&swtQQZone_, &swtQQWeibo_, &swtSinaWb_, &swtRenRen_, &swtKaixin_};
  for (size_t i = 0; i < platformKeys().size(); ++i)
    if (platformKeys()[i] == key) return all[i]->get();
  return nullptr;
}

void KQWSocialShareViewController::viewDidLoad() {
  TableViewController::viewDidLoad();
  std::weak_ptr<ui::ViewController> weak = shared_from_this();
  // Handlers stored in the screen's own controls reach it through this weak lookup, so they
  // neither keep it alive nor run on a screen that is gone.
  auto self = [weak] { return std::dynamic_pointer_cast<KQWSocialShareViewController>(weak.lock()); };
  auto back = std::make_shared<ui::Button>(ui::Rect(0, 0, 30, 30));
  if (auto image = KQWResourceImage("nav_back")) {
    back->setFrame(ui::Rect(0, 0, image->size().width, image->size().height));
    back->setBackgroundImage_forState(image, ui::ControlStateNormal);
  }
  back->addTarget_action_forControlEvents(
      this, [self](ui::Control&, unsigned) { if (auto s = self()) s->backToParent(); }, ui::ControlEventTouchUpInside);
  navigationItem()->setLeftBarButtonItem(ui::BarButtonItem::initWithCustomView(back));

  // The titles, actions and switches below run in parallel with platformKeys(). A further platform
  // needs an entry in each, in switchFor and in the loop's count.
  const char* names[] = {"QQ空间", "腾讯微博", "新浪微博", "人人网", "开心网"};
  void (KQWSocialShareViewController::*actions[])() = {
      &KQWSocialShareViewController::processQQZone, &KQWSocialShareViewController::processQQWeibo,
      &KQWSocialShareViewController::processWB, &KQWSocialShareViewController::processRenRen,
      &KQWSocialShareViewController::processKaixin};
  std::shared_ptr<ui::Switch>* switches[] = {&swtQQZone_, &swtQQWeibo_, &swtSinaWb_, &swtRenRen_, &swtKaixin_};
  StaticSection section;
  const double width = view()->bounds().size.width;
  for (size_t i = 0; i < 5; ++i) {
    auto cell = std::make_shared<ui::TableViewCell>();
    cell->setFrame(ui::Rect(0, 0, width, 44));
    cell->textLabel()->setText(names[i]);
    // At a width of 320 the switch runs from 249 to 300, which leaves 20 points on the right.
    auto swt = std::make_shared<ui::Switch>(ui::Rect(width - 71, 6, 51, 31));
    swt->setOn(true);  // the initial position, kept for a valid token
    auto action = actions[i];
    swt->addTarget_action_forControlEvents(
        this, [self, action](ui::Control&, unsigned) { if (auto s = self()) ((*s).*action)(); },
        ui::ControlEventValueChanged);
    cell->contentView()->addSubview(swt);
    *switches[i] = swt;
    section.cells.push_back(cell);
  }
  setStaticSections({section});
  // Must follow the loop that creates the switches, since switchFor returns null until then and
  // the result is used unchecked.
  for (const auto& key : platformKeys())
    if (!accounts().isAccessTokenValid(key)) switchFor(key)->setOn(false);
  tableView()->setTableFooterView(std::make_shared<ui::View>());
}

void KQWSocialShareViewController::backToParent() {
  // Without a navigation controller the back button does nothing.
  if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

void KQWSocialShareViewController::bindKey_andSender(const std::string& key, ui::Switch& sender) {
  // The token decides, not the position the user has just moved the switch to: a valid token is
  // cleared and the switch set off, without asking the kit to authorise.
  if (accounts().isAccessTokenValid(key)) {
    accounts().clearAuthorize(key);
    sender.setOn(false);
    return;
  }
  std::weak_ptr<ui::ViewController> weak = shared_from_this();
  ui::Switch* target = &sender;
  accounts().authorize(key, 26, false, std::nullopt, std::nullopt,
                       [weak, target](KSSocialResultCode code, const std::string&, const platform::foundation::Value&,
                                      KSErrorPtr) {
                         // The switch lives as long as the screen.
                         if (!weak.lock()) return;
                         // Success alone turns the switch on, and failure or cancelling turns it
                         // back off after the user's tap had moved it. Any other code leaves the
                         // position alone, as the outcome is not settled by it.
                         if (code == KSSocialResultSuccess) target->setOn(true);
                         else if (code == KSSocialResultFailed || code == KSSocialResultCancel) target->setOn(false);
                       });
}
