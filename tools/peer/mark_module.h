// The marking service as the peer serves it on FERNQUILL_MARK_HOST
// ("/mark/app/..."), in the crowd-testing service's answer shape.
//
// Fixtures (data/mark/): tasks.json (the task list; members whose names
// begin with "_" are the peer's own and never sent: "_enter" is the enter
// call's result object, "_return" the return call's, "_done" the pages each
// account (by its uid) had done before, others none), ranks/<mark
// id>.json (else rank.json), pages/<mark id>.json (the task's pages in the
// order they are handed out, repeated, each repeat with "page_id" "<id>.<n>",
// until the task's pages are used up; else page.json).
//
// Every call but the rank list is the account's whose session it carries
// (session.h): without one, or naming another account ("wendrel_uid"), it
// is refused.
// A task has "page_available_count" pages in units of "unit_page_count" (1
// when absent); only whole units are handed out, so a task whose unit is 0
// has none. Each account goes through them in order: its current page until
// it is submitted or returned; after the last one the page call (and the
// enter call) answer "valid" false with kNoMorePages. Every answer carries
// the asking account's counts: "done_page_count" (done before plus accepted
// submits) in the list, the detail and each page, whose "unit_page_count" is
// the task's.
// A submit is checked: the mark id, the current page's id, an "answer" that
// is a JSON object with one member per question of the page, and file
// entries whose URLs are the peer's own uploads; a refused submit answers
// "valid" false with a "log".
// Each page must also answer what its questions ask: a required choice
// chosen, a required text not blank, a file question's "min" files (one
// when required); else "请完成必答题：<title>" or
// "文件数量不足：<title>至少N个".
// "tester_status" is the asking account's: 1 once it has answered pages of
// the task, else 0.
// Each unit of pages an account completes earns the task's "page_reward"
// per page; the crowd-testing service (useService) keeps what it earned as
// the account user's score records, in whole points as they come together
// (a fraction waits for the next unit), so that the user's scores by task,
// by month and its totals hold the questionnaires.
// With a state file (ModuleContext::stateFile) each account's progress is
// read from it at start and written to it on each change.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/peer/peer.h"

namespace fqpeer {

class AccountModule;
class ServiceModule;

class MarkModule : public Module {
 public:
  static constexpr const char* kNoMorePages = "当前任务已经没有可答的题目了";

  // One accepted submit.
  struct Submitted {
    long long markId = 0;
    std::string pageId;
    std::string account;    // the uid of the session's account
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
  // Pages an account has done of a task: before plus accepted.
  long long donePages(const std::string& account, long long markId) const;
  // Every task back at its first page; records cleared.
  void reset();

  void attach(const ModuleContext& context) override;
  // Before the peer starts: the account service whose sessions name the callers.
  void useAccounts(std::weak_ptr<AccountModule> accounts) { accounts_ = std::move(accounts); }
  // Before the peer starts: the service that keeps the accounts' scores.
  void useService(std::shared_ptr<ServiceModule> service) { service_ = service; }
  // What an account's completed units of a task have earned, in hundredths
  // of a point.
  long long earnedCents(const std::string& account, long long markId) const;

 private:
  // One account's way through one task.
  struct Progress {
    long long accepted = 0;  // pages submitted and accepted
    long long returned = 0;  // pages handed back
  };
  // The task's page at an account's position (pages submitted or returned
  // so far), or null when none is left.
  nlohmann::json pageAt(const nlohmann::json& task, long long position, long long before, long long done) const;
  // Pages an account had done of a task before the peer's record ("_done").
  static long long beforeOf(const nlohmann::json& task, const std::string& account);
  // The task as this account sees it (its counts). Under mu_.
  nlohmann::json servedTo(const nlohmann::json& task, const std::string& account) const;
  long long doneLocked(const nlohmann::json& task, const std::string& account) const;
  long long positionLocked(const nlohmann::json& task, const std::string& account) const;
  nlohmann::json currentPage(const nlohmann::json& task, const std::string& account) const;
  void save();
  // Why a submit is refused, or "" when it is accepted.
  std::string refusal(const Request& r, long long markId, const nlohmann::json& page,
                      nlohmann::json* answer) const;

  // Hundredths of a point the account's units of the task completed in this
  // record have earned after `accepted` pages. Under mu_.
  long long earnedLocked(const nlohmann::json& task, const std::string& account, long long accepted) const;

  mutable std::mutex mu_;
  std::map<std::string, std::map<long long, Progress>> progress_;  // by account, then task
  std::weak_ptr<ServiceModule> service_;
  std::mutex saveMu_;  // one writer of the state file at a time; taken before mu_
  std::vector<std::vector<std::pair<std::string, std::string>>> pages_;
  std::vector<Submitted> accepted_;
  std::vector<std::pair<long long, std::string>> returned_;
  std::weak_ptr<AccountModule> accounts_;
};

}  // namespace fqpeer
