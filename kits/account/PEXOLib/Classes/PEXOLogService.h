// Statistics pings: one-way GETs of <PEXO_STATS_HOST>/v.gif whose query
// carries the event, sent one at a time on the serial queue
// "com.kestu.pexo.monitor". Answers and failures are dropped. Any thread.
#pragma once

#include <memory>
#include <string>

#include "platform/foundation/dispatch.h"
#include "platform/foundation/value.h"

class PEXOLogService {
 public:
  static std::shared_ptr<PEXOLogService> sharedInstance();
  PEXOLogService();

  // Queues the ping of a silent sign-in with another application's account.
  void silentLoginLog();
  // Queues the enhanced-login ping of item 0..7; another index sends nothing.
  void enhancedLogForItem(int index);
  // key=value pairs joined by "&", both sides urlEncode'd, in the dictionary's order.
  static std::string queryFromDictionary(const platform::foundation::Value& params);
  static std::string uuid();

  const std::shared_ptr<platform::foundation::DispatchQueue>& logQueue() const { return logQueue_; }

 private:
  void send(const platform::foundation::Value& params);
  std::shared_ptr<platform::foundation::DispatchQueue> logQueue_;
};
