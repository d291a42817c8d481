// The marking service as the peer serves it on FERNQUILL_MARK_HOST
// ("/mark/app/..."), in the crowd-testing service's answer shape.
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "tools/peer/peer.h"

namespace fqpeer {

class MarkModule : public Module {
 public:
  std::string name() const override { return "mark"; }
  std::vector<Host> hosts() const override { return {Host("FERNQUILL_MARK_HOST")}; }
  Reply answer(const Request& request) override;
  // Pages submitted ("/mark/app/submit" bodies as fields), in order.
  std::vector<std::vector<std::pair<std::string, std::string>>> submittedPages() const;

 private:
  mutable std::mutex mu_;
  std::vector<std::vector<std::pair<std::string, std::string>>> pages_;
};

}  // namespace fqpeer
