// Drafts with answers written and read through the DAOs, against the same
// rows written and read with plain prepared SQLite statements (one
// transaction per draft with its answers and the id counter, as a DAO save
// is). Counter "ratio" is the best DAO time over the best plain time of a
// few rounds, "cpu_ratio" the same for processor time.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>

#include "app/core/env.h"
#include "app/core/kqw_dao.h"
#include "bench/temp_folder.h"
#include "platform/foundation/files.h"
#include "platform/foundation/sandbox.h"

using platform::foundation::FileManager;

namespace {

// A draft makes 4 rows, its own and three answers, so 10000 drafts must read back as 40000.
constexpr int kAnswersPerDraft = 3;

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Processor time of the process (user and system), which the other builds
// sharing the machine disturb less than the elapsed time.
double cpuSeconds() {
  // This clock adds up all threads of the process, so work done off the calling thread is counted
  // too.
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The manager is reset before its files are deleted. The -wal and -shm files go with the database,
// since a log left behind would belong to a store that no longer exists.
void freshStore() {
  KQWCDataManager::sharedCDataManager()->resetForTesting();
  for (const char* suffix : {"", "-wal", "-shm"}) {
    std::string p = KQWCDataManager::storePath() + suffix;
    if (FileManager::fileExists(p)) FileManager::removeItem(p);
  }
}

// Both sides build their drafts with this inside the timed part, so they store the same content
// and bear the same building cost.
std::shared_ptr<FQTask> makeDraft(int i) {
  std::vector<std::shared_ptr<FQUserInput>> inputs;
  for (int a = 0; a < kAnswersPerDraft; ++a) {
    auto u = FQUserInput::buildUserInputWithType_andDetail(FQInputKindRemark, "answer " + std::to_string(i) + "/" +
                                                                                  std::to_string(a));
    u->extraDesc = R"({"page":0,"index":)" + std::to_string(a) + R"(,"name":"remark"})";
    inputs.push_back(std::move(u));
  }
  auto t = FQTask::buildTaskWithTaskId_andUserIputList(0, std::move(inputs));
  t->detail = "draft " + std::to_string(i);
  return t;
}

// Returns the rows read back.
size_t runDao(int drafts) {
  // Clearing the old store is part of the measured time, as it is in runPlain.
  freshStore();
  FQTaskInfo info;
  info.serverId = 1;
  int32_t infoId = KQWTaskInfoDAO::sharedDAO()->updateTaskInfo(info);
  auto tasks = KQWTaskDAO::sharedDAO();
  for (int i = 0; i < drafts; ++i) tasks->insertNewTask_andTaskInfoId(*makeDraft(i), infoId);
  size_t rows = 0;
  // One for the draft and one for each answer, counted as runPlain counts them.
  for (const auto& t : tasks->getAllTaskList()) rows += 1 + t->userinputList.size();
  return rows;
}

// For statements that return no rows: a row would abort the run just as an error does. The reset
// makes the statement ready for its next use but keeps its bindings.
void step(sqlite3* db, sqlite3_stmt* st) {
  if (sqlite3_step(st) != SQLITE_DONE) std::abort();
  sqlite3_reset(st);
}

// The reference: the same drafts through statements prepared once and reused, then read back with
// one query for the tasks and one per task for its answers.
size_t runPlain(int drafts) {
  std::string path = platform::foundation::Sandbox::tmpPath() + "/plain.sqlite";
  for (const char* suffix : {"", "-wal", "-shm"})
    if (FileManager::fileExists(path + suffix)) FileManager::removeItem(path + suffix);
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  // In WAL mode with synchronous NORMAL a commit does not wait for a disk sync each time. The
  // counter table holds a single row starting at 0, so the first id handed out is 1.
  sqlite3_exec(db,
               "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
               "CREATE TABLE seq (seq INTEGER);"
               "CREATE TABLE task (pk INTEGER PRIMARY KEY, id INTEGER, server_id INTEGER, taskinfo_id INTEGER,"
               " user_id INTEGER, complete_date REAL, detail TEXT, del_flag INTEGER);"
               "CREATE INDEX task_user ON task(user_id);"
               "CREATE TABLE input (pk INTEGER PRIMARY KEY, id INTEGER, task_id INTEGER, type INTEGER, name TEXT,"
               " detail TEXT, extra TEXT, complete_date REAL, server_id INTEGER, del_flag INTEGER);"
               "CREATE INDEX input_task ON input(task_id);"
               "INSERT INTO seq VALUES (0);",
               nullptr, nullptr, nullptr);
  sqlite3_stmt *next, *insTask, *insInput, *begin, *commit, *readSeq;
  sqlite3_prepare_v2(db, "UPDATE seq SET seq = seq + 1", -1, &next, nullptr);
  sqlite3_prepare_v2(db, "SELECT seq FROM seq", -1, &readSeq, nullptr);
  sqlite3_prepare_v2(db, "INSERT INTO task (id, server_id, taskinfo_id, user_id, complete_date, detail, del_flag)"
                         " VALUES (?, 0, 1, 0, ?, ?, 0)", -1, &insTask, nullptr);
  sqlite3_prepare_v2(db, "INSERT INTO input (id, task_id, type, name, detail, extra, complete_date, server_id, del_flag)"
                         " VALUES (?, ?, 2, 'Remark', ?, ?, ?, 0, 0)", -1, &insInput, nullptr);
  sqlite3_prepare_v2(db, "BEGIN", -1, &begin, nullptr);
  sqlite3_prepare_v2(db, "COMMIT", -1, &commit, nullptr);
  // Tasks and answers draw from one counter: the first draft gets 1 and its answers 2, 3 and 4,
  // the second draft gets 5. It is called inside the draft's transaction, so the counter is
  // committed together with the rows.
  auto nextId = [&] {
    step(db, next);
    // Stepped directly because a SELECT yields SQLITE_ROW, which step() would treat as a failure.
    sqlite3_step(readSeq);
    int id = sqlite3_column_int(readSeq, 0);
    sqlite3_reset(readSeq);
    return id;
  };
  for (int i = 0; i < drafts; ++i) {
    auto t = makeDraft(i);
    step(db, begin);
    // Drawn before the answers are written, since each of them stores it in task_id. The task row
    // itself can follow last, as the tables declare no foreign key.
    int taskId = nextId();
    for (const auto& u : t->userinputList) {
      int id = nextId();
      sqlite3_bind_int(insInput, 1, id);
      sqlite3_bind_int(insInput, 2, taskId);
      // SQLITE_TRANSIENT makes SQLite take its own copy of the text.
      sqlite3_bind_text(insInput, 3, u->detail.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insInput, 4, u->extraDesc.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_double(insInput, 5, u->completeDate->epochSeconds);
      step(db, insInput);
    }
    sqlite3_bind_int(insTask, 1, taskId);
    sqlite3_bind_double(insTask, 2, t->completeDate->epochSeconds);
    sqlite3_bind_text(insTask, 3, t->detail.c_str(), -1, SQLITE_TRANSIENT);
    step(db, insTask);
    step(db, commit);
  }
  size_t rows = 0;
  sqlite3_stmt *tasks, *inputs;
  // User 0 is what insTask writes into each row, so this finds all drafts, newest first.
  sqlite3_prepare_v2(db, "SELECT id, server_id, complete_date, detail, taskinfo_id FROM task WHERE user_id = 0"
                         " ORDER BY id DESC", -1, &tasks, nullptr);
  sqlite3_prepare_v2(db, "SELECT id, server_id, type, detail, complete_date, del_flag, extra FROM input"
                         " WHERE task_id = ?", -1, &inputs, nullptr);
  while (sqlite3_step(tasks) == SQLITE_ROW) {
    ++rows;
    // Copying the column into a string stands for the least a reader does with the text;
    // DoNotOptimize keeps the copy from being removed.
    benchmark::DoNotOptimize(std::string(reinterpret_cast<const char*>(sqlite3_column_text(tasks, 3))));
    sqlite3_bind_int(inputs, 1, sqlite3_column_int(tasks, 0));
    while (sqlite3_step(inputs) == SQLITE_ROW) {
      ++rows;
      benchmark::DoNotOptimize(std::string(reinterpret_cast<const char*>(sqlite3_column_text(inputs, 3))));
    }
    // Needed before the next task id is bound: SQLite refuses to bind to a statement that was
    // stepped and not reset.
    sqlite3_reset(inputs);
  }
  // Statements go first, because sqlite3_close fails with SQLITE_BUSY while any is still open.
  for (sqlite3_stmt* s : {next, insTask, insInput, begin, commit, readSeq, tasks, inputs}) sqlite3_finalize(s);
  sqlite3_close(db);
  return rows;
}

void BM_DraftsDaoVsPlainSqlite(benchmark::State& state) {
  int drafts = static_cast<int>(state.range(0));
  // The best of a few alternating rounds of each: other work on the machine
  // only ever adds time.
  constexpr int kRounds = 5;
  // Start values far above any real time, so the first round replaces them.
  double dao = 1e9, plain = 1e9, daoCpu = 1e9, plainCpu = 1e9;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      auto t0 = std::chrono::steady_clock::now();
      double c0 = cpuSeconds();
      size_t a = runDao(drafts);
      dao = std::min(dao, seconds(t0));
      daoCpu = std::min(daoCpu, cpuSeconds() - c0);
      t0 = std::chrono::steady_clock::now();
      c0 = cpuSeconds();
      size_t b = runPlain(drafts);
      plain = std::min(plain, seconds(t0));
      plainCpu = std::min(plainCpu, cpuSeconds() - c0);
      // Compares the sides with each other and with the expected total, so that neither can look
      // fast by losing rows.
      if (a != b || a != static_cast<size_t>(drafts) * (1 + kAnswersPerDraft)) state.SkipWithError("row counts differ");
    }
  }
  state.counters["dao_s"] = dao;
  state.counters["plain_s"] = plain;
  state.counters["ratio"] = plain > 0 ? dao / plain : 0;
  state.counters["cpu_ratio"] = plainCpu > 0 ? daoCpu / plainCpu : 0;
  // Each round's drafts count once although both sides store them: 10000 drafts in 5 rounds give
  // 50000 per iteration.
  state.SetItemsProcessed(state.iterations() * drafts * kRounds);
}
// One iteration is enough, as the rounds inside it do the repeating.
BENCHMARK(BM_DraftsDaoVsPlainSqlite)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const fqbench::TempFolder folder("fq-dao-bench");
  const std::string home = folder.path();
  // Set before the benchmarks run, because runPlain takes its folder from Sandbox.
  platform::foundation::Sandbox::setHome(home);
  platform::foundation::Sandbox::createFolders();
  Env::sharedEnv()->setCurrentUser(std::make_shared<FQUser>());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The store is reset before the folder that was set as home is deleted.
  KQWCDataManager::sharedCDataManager()->resetForTesting();
  FileManager::removeItem(home);
  return 0;
}
