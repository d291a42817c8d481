// The marking service as the peer serves it on FERNQUILL_MARK_HOST
// ("/mark/app/..."), in the crowd-testing service's answer shape.
//
// Fixtures (data/mark/): tasks.json (the task list; members whose names
// begin with "_" are the peer's own and never sent: "_enter" is the enter
// call's result object, "_return" the return call's), ranks/<mark id>.json
// (else rank.json), pages/<mark id>.json (the task's pages in the order they
// are handed out; else page.json as the one page of every task).
//
// Each task hands out its current page until it is submitted or returned;
// after the last page the page call answers "valid" false with a "log".
// A submit is checked: the mark id, the current page's id, an "answer" that
// is a JSON object with one member per question of the page, and file
// entries whose URLs are the peer's own uploads; a refused submit answers
// "valid" false with a "log".
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/peer/peer.h"

namespace fqpeer {

class MarkModule : public Module {
 public:
  static constexpr const char* kNoMorePages = "当前任务已经没有可答的题目了";

  // One accepted submit.
  struct Submitted {
    long long markId = 0;
    std::string pageId;
    nlohmann::json answer;  // the parsed "answer"
  };

  std::string name() const override { return "mark"; }
  std::vector<Host> hosts() const override { return {Host("FERNQUILL_MARK_HOST")}; }
  Reply answer(const Request& request) override;
  // Pages submitted ("/mark/app/submit" bodies as fields, accepted or not), in order.
  std::vector<std::vector<std::pair<std::string, std::string>>> submittedPages() const;
  // The submits accepted, in order.
  std::vector<Submitted> accepted() const;
  // Pages handed back, as (mark id, page id), in order.
  std::vector<std::pair<long long, std::string>> returned() const;
  // Every task back at its first page; records cleared.
  void reset();

 private:
  nlohmann::json pagesOf(long long markId) const;
  // The current page of a task, or null after its last one. Under mu_.
  nlohmann::json currentPage(long long markId) const;
  // Why a submit is refused, or "" when it is accepted.
  std::string refusal(const Request& r, long long markId, const nlohmann::json& page,
                      nlohmann::json* answer) const;

  mutable std::mutex mu_;
  std::map<long long, size_t> progress_;  // pages submitted or returned per task
  std::vector<std::vector<std::pair<std::string, std::string>>> pages_;
  std::vector<Submitted> accepted_;
  std::vector<std::pair<long long, std::string>> returned_;
};

}  // namespace fqpeer
