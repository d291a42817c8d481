/*
 * Answers the account pages' commands and passes finished web sign-ins on to the application. Each
 * operation registered in the constructor reads its parameters from the command, works through the
 * shared managers and ends in a callback to the page. A finished sign-in is announced twice, first
 * as a notification and then to the login delegate. The plug-in keeps no account data of its own.
 */
#include "kits/account/PEXOLib/Classes/Common/PEXOLoginPlugin.h"

#include "kits/account/PEXOLib/Classes/Enhanced/PEXOLoginManager.h"
#include "kits/account/PEXOLib/Classes/PEXOJSONUtility.h"
#include "kits/account/PEXOLib/Classes/PEXOLoginShareService.h"
#include "kits/account/PEXOLib/Classes/PEXOMainManager.h"
#include "kits/account/PEXOLib/Classes/PEXOXmlDictionary.h"
#include "platform/foundation/console.h"
#include "platform/foundation/notification_center.h"

namespace fnd = platform::foundation;
using fnd::Value;

namespace {

// Upper bound on the accounts handed to a page; with seven shared accounts, the first five are
// sent.
constexpr size_t kMaxSharedAccounts = 5;

// Puts an answer under the key "result". The list commands pass JSON text here, so the page
// receives a string to parse and not a nested array.
Value resultOf(Value text) {
  Value r = Value::dictionary();
  r.set("result", std::move(text));
  return r;
}

void tellLoginDelegate(const Value& info) {
  auto model = PEXOLoginModel::initWithDictionary(info);
  // The delegate is held weakly; when it is gone the call is skipped and the notification alone
  // announces the sign-in.
  if (auto d = PEXOLoginManager::sharedManager()->loginDelegate.lock()) d->pexoLoginManagerDidLoginSucceed(model);
}

}  // namespace

PEXOLoginPlugin::PEXOLoginPlugin() {
  addOperation("getAccountsInfo", [this](const Command& c) { getAccountsInfo(c); });
  addOperation("loginSucceed", [this](const Command& c) { loginSucceed(c); });
  addOperation("loginWithExistedAccount", [this](const Command& c) { loginWithExistedAccount(c); });
  addOperation("getFastLoginOptionList", [this](const Command& c) { getFastLoginOptionList(c); });
  addOperation("get_preset_phone_number", [this](const Command& c) { get_preset_phone_number(c); });
  addOperation("action_share_accounts_view_btn_clicked",
               [this](const Command& c) { action_share_accounts_view_btn_clicked(c); });
  addOperation("action_remove_share_account", [this](const Command& c) { action_remove_share_account(c); });
}

void PEXOLoginPlugin::getAccountsInfo(const Command& command) {
  Value list = Value::array();
  // Without a shared list the array stays empty, and if it cannot be written as JSON the page
  // still gets "[]".
  if (auto shared = PEXOMainManager::sharedManager()->sharedLoginModelList())
    for (size_t i = 0; i < shared->size() && i < kMaxSharedAccounts; ++i) list.append((*shared)[i]->toDictionary());
  toCallBackSuccess_callBackId(resultOf(PEXOJSONUtility::stringFromJSONObject(list).value_or("[]")),
                               command->callBackId);
}

void PEXOLoginPlugin::reportLoginSucceed(const Value& info) {
  auto manager = PEXOMainManager::sharedManager();
  auto transfer = PEXOTOLoginModel::initWithDictionary(info);
  // Quick-user sign-ins go out under a different notification name, so observers can tell them
  // from shared ones. The delegate call below is the same for both.
  const char* name = (manager->quickUserLogin || manager->quickUserSignUp) ? kUnsharedLoginSucceedNotification
                                                                            : kLoginSucceedNotification;
  fnd::NotificationCenter::defaultCenter()->postNotificationName(name, transfer);
  tellLoginDelegate(info);
}

// The page sends its result as XML text, with the account's fields under data and then res.
void PEXOLoginPlugin::loginSucceed(const Command& command) {
  auto text = NSDictionary_PEXODictionaryAddition::stringForKey(command->paramsInfo, "result");
  Value root = NSDictionary_PEXOXmlDictionary::dictionaryWithXMLString(text.value_or(""));
  Value res = root["data"]["res"];
  // Anything but a dictionary is replaced by an empty one, so that the application name below has
  // a dictionary to go into.
  Value info = res.isDictionary() ? res : Value::dictionary();
  info.set("app", PEXOMainManager::sharedManager()->appName());
  // Saved before observers and the delegate are told of the sign-in.
  PEXOLoginShareService::sharedInstance()->saveLoginActionInfo(info);
  reportLoginSucceed(info);
  toCallBackSuccess_callBackId(Value::dictionary(), command->callBackId);
}

// Here the command's parameters are the account itself, so no XML is parsed. Nothing is saved
// through the share service, and the ordinary notification is used whatever the quick-user flags
// say.
void PEXOLoginPlugin::loginWithExistedAccount(const Command& command) {
  auto transfer = PEXOTOLoginModel::initWithDictionary(command->paramsInfo);
  fnd::NotificationCenter::defaultCenter()->postNotificationName(kLoginSucceedNotification, transfer);
  tellLoginDelegate(command->paramsInfo);
  toCallBackSuccessWithCommand(command);
}

void PEXOLoginPlugin::getFastLoginOptionList(const Command& command) {
  Value list = Value::array();
  for (const auto& o : PEXOMainManager::sharedManager()->optionList()) list.append(o);
  toCallBackSuccess_callBackId(resultOf(PEXOJSONUtility::stringFromJSONObject(list).value_or("[]")),
                               command->callBackId);
}

void PEXOLoginPlugin::get_preset_phone_number(const Command& command) {
  Value r = Value::dictionary();
  // Without a preset number the page gets a success with an empty dictionary, so it has to test
  // for the key.
  if (auto phone = PEXOMainManager::sharedManager()->inputPlaceholderPhoneNumber()) r.set("result", *phone);
  toCallBackSuccess_callBackId(r, command->callBackId);
}

void PEXOLoginPlugin::action_share_accounts_view_btn_clicked(const Command& command) {
  auto block = PEXOLoginManager::sharedManager()->switchToNativeInterfaceForLoginBlock;
  // A missing block is only logged; the page gets its success callback either way.
  if (!block) {
    fnd::Console::log("switchToNativeInterfaceForLoginBlock不能为空");
  } else {
    block();
  }
  toCallBackSuccessWithCommand(command);
}

void PEXOLoginPlugin::action_remove_share_account(const Command& command) {
  auto uid = NSDictionary_PEXODictionaryAddition::stringForKey(command->paramsInfo, "uid");
  // A removal without a uid is the one case here that answers the page with an error.
  if (!uid || uid->empty()) return toCallBackErrorWithCommand(command);
  // The model carries nothing but the uid, which is all that is known of the account here.
  auto model = std::make_shared<PEXOTOLoginModel>();
  model->uid = *uid;
  PEXOLoginShareService::sharedInstance()->removeSharedLoginModel(model);
  toCallBackSuccessWithCommand(command);
}

void PEXOLoginPlugin::cancelAllRequest() { PEXOMainManager::sharedManager()->clearAllRequest(); }
