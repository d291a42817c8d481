// The registration page's check that registers at once with the SMS content
// the user sent: one signed POST "appid=…&sms=…&tpl=…&sig=…" per call,
// answered with the raw answer ("errno" 0 or missing: completion).
//
// Main thread only (its connections report on the main run loop).
// cancelRequest drops every request in flight: none of them reports.
#pragma once

#include <memory>
#include <vector>

#include "kits/account/PEXOLib/Classes/PEXOBlocks.h"
#include "platform/network/url_connection.h"

class PEXORegisterService : public platform::network::URLConnectionDelegate,
                            public std::enable_shared_from_this<PEXORegisterService> {
 public:
  void registerAtOnceWithSMSContent_onCompletion_onError(const std::string& sms, PEXODictBlock completion,
                                                         PEXODictBlock error);
  void cancelRequest();
  void cancelAllRequest() { cancelRequest(); }

  void connection_didReceiveResponse(platform::network::URLConnection& connection,
                                     const platform::network::URLResponse& response) override;
  void connection_didReceiveData(platform::network::URLConnection& connection,
                                 const platform::network::Bytes& data) override;
  void connectionDidFinishLoading(platform::network::URLConnection& connection) override;
  void connection_didFailWithError(platform::network::URLConnection& connection,
                                   const platform::network::URLError& error) override;

  const std::vector<std::shared_ptr<platform::network::URLConnection>>& requestConnections() const {
    return requestConnections_;
  }
  const std::vector<PEXODictBlock>& completionBlocks() const { return completionBlocks_; }
  const std::vector<PEXODictBlock>& errorBlocks() const { return errorBlocks_; }
  const std::vector<platform::network::Bytes>& recievedDatas() const { return recievedDatas_; }

 private:
  // The entry of a connection; -1 when it is not listed.
  long indexOf(const platform::network::URLConnection& connection) const;
  void removeAt(size_t index);

  std::vector<std::shared_ptr<platform::network::URLConnection>> requestConnections_;
  std::vector<PEXODictBlock> completionBlocks_, errorBlocks_;
  std::vector<platform::network::Bytes> recievedDatas_;
};
