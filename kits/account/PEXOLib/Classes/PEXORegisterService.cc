#include "kits/account/PEXOLib/Classes/PEXORegisterService.h"

#include "kits/common/NSString_UrlEncode.h"
#include "kits/account/PEXOLib/Classes/NSString_PEXO.h"
#include "kits/account/PEXOLib/Classes/PEXOInterfaceFactory.h"
#include "kits/account/PEXOLib/Classes/PEXOJSONUtility.h"
#include "kits/account/PEXOLib/Classes/PEXOMainManager.h"

namespace net = platform::network;
using platform::foundation::Value;
using NSString_UrlEncode::urlEncode;

void PEXORegisterService::registerAtOnceWithSMSContent_onCompletion_onError(const std::string& sms,
                                                                            PEXODictBlock completion,
                                                                            PEXODictBlock error) {
  auto m = PEXOMainManager::sharedManager();
  std::string body = "appid=" + urlEncode(m->appid()) + "&sms=" + urlEncode(sms) + "&tpl=" + urlEncode(m->tpl());
  body += "&sig=" + NSString_PEXO::md5Encrypt(body + "&sign_key=" + m->appkey());
  net::URLRequest request(PEXOInterfaceFactory::factory()->smsGetLoginUrl,
                          net::URLRequestCachePolicy::UseProtocolCachePolicy, 30);
  request.setHTTPMethod("POST");
  request.setHTTPBody(body);
  auto connection = net::URLConnection::create(request, shared_from_this(), false);
  requestConnections_.push_back(connection);
  completionBlocks_.push_back(std::move(completion));
  errorBlocks_.push_back(std::move(error));
  recievedDatas_.emplace_back();
  connection->start();
}

void PEXORegisterService::cancelRequest() {
  for (const auto& c : requestConnections_) c->cancel();
  requestConnections_.clear();
  completionBlocks_.clear();
  errorBlocks_.clear();
  recievedDatas_.clear();
}

long PEXORegisterService::indexOf(const net::URLConnection& connection) const {
  for (size_t i = 0; i < requestConnections_.size(); ++i)
    if (requestConnections_[i].get() == &connection) return static_cast<long>(i);
  return -1;
}

void PEXORegisterService::removeAt(size_t i) {
  requestConnections_.erase(requestConnections_.begin() + static_cast<long>(i));
  completionBlocks_.erase(completionBlocks_.begin() + static_cast<long>(i));
  errorBlocks_.erase(errorBlocks_.begin() + static_cast<long>(i));
  recievedDatas_.erase(recievedDatas_.begin() + static_cast<long>(i));
}

void PEXORegisterService::connection_didReceiveResponse(net::URLConnection& connection, const net::URLResponse&) {
  long i = indexOf(connection);
  if (i >= 0) recievedDatas_[static_cast<size_t>(i)].clear();
}

void PEXORegisterService::connection_didReceiveData(net::URLConnection& connection, const net::Bytes& data) {
  long i = indexOf(connection);
  if (i >= 0) {
    auto& buffer = recievedDatas_[static_cast<size_t>(i)];
    buffer.insert(buffer.end(), data.begin(), data.end());
  }
}

void PEXORegisterService::connectionDidFinishLoading(net::URLConnection& connection) {
  long i = indexOf(connection);
  if (i < 0) return;
  auto index = static_cast<size_t>(i);
  PEXODictBlock completion = completionBlocks_[index], error = errorBlocks_[index];
  Value answer = PEXOJSONUtility::objectFromJSONData(recievedDatas_[index]);
  removeAt(index);
  if (!answer.isDictionary()) return PEXOCall(error, Value());
  int64_t code = platform::foundation::scanInteger(NSDictionary_PEXODictionaryAddition::describe(answer["errno"]));
  PEXOCall(code != 0 ? error : completion, answer);
}

void PEXORegisterService::connection_didFailWithError(net::URLConnection& connection, const net::URLError& e) {
  long i = indexOf(connection);
  if (i < 0) return;
  PEXODictBlock error = errorBlocks_[static_cast<size_t>(i)];
  removeAt(static_cast<size_t>(i));
  PEXOCall(error, Value::dict({{"errmsg", e.localizedDescription}, {"errno", e.code}}));
}
