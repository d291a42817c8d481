// One input of the peer's state and body readers (see peer_state_fuzz.cc):
// shared by the libFuzzer target and the seeded loop of the peer's tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "tools/peer/account_module.h"
#include "tools/peer/mark_module.h"
#include "tools/peer/service_module.h"

namespace peer_state_fuzz {

namespace fs = std::filesystem;
using fqpeer::Request;

// Feeds one input to the peer's modules, either as a state file written before they attach or
// inside a request sent afterwards. Each run empties the store folder, attaches new modules that
// share one account module, and sends a fixed round of requests under one session. The input's own
// request follows for the two body places, and a registration and a message request close the run.
inline Request call(const std::string& host, const std::string& path, const std::string& query,
                    const std::string& body, const std::string& type, const std::string& session) {
  fqtest::RecordedRequest r;
  r.method = body.empty() ? "GET" : "POST";
  r.path = path;
  r.query = query;
  r.target = path + (query.empty() ? "" : "?" + query);
  r.body = body;
  r.headers = {{"Content-Type", type}, {"Cookie", "KSUSS=" + session}};
  return Request(host, r);
}

// The first byte picks the input's place, the rest is the input.
inline void One(const uint8_t* data, size_t size) {
  if (size == 0) return;
  // Built once and kept for the whole process, because each module's context is handed a pointer
  // to it.
  static const fqpeer::Fixtures fixtures({fqpeer::Peer::repositoryDataDir()});
  static const fs::path dir = [] {
    // Static, so that the exit handler can name it without a capture: atexit takes a plain
    // function pointer. The process id keeps fuzzers running side by side out of each other's
    // folder.
    static fs::path d = fs::temp_directory_path() / ("fq-fuzz-peer-state-" + std::to_string(::getpid()));
    fs::create_directories(d);
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(d, ec);
    });
    return d;
  }();
  // Files left by an earlier input would be read at attach, and a failure could then not be
  // repeated from its own input alone.
  for (const auto& e : fs::directory_iterator(dir)) fs::remove_all(e.path());
  const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
  // A first byte of 7 gives 2, the marking state file; 8 gives 3, the submitted JSON body.
  const int place = data[0] % 5;
  static const char* kFiles[] = {"account.json", "service.json", "mark.json"};
  // The temporary stream closes at the end of this statement, so the file is complete before
  // attach. Its name must match the module's name() plus ".json" as built below, or the input goes
  // unread.
  if (place < 3) std::ofstream(dir / kFiles[place], std::ios::binary) << input;

  auto accounts = std::make_shared<fqpeer::AccountModule>();
  auto service = std::make_shared<fqpeer::ServiceModule>();
  auto mark = std::make_shared<fqpeer::MarkModule>();
  service->useAccounts(accounts);
  mark->useAccounts(accounts);
  auto attach = [&](fqpeer::Module& m) {
    fqpeer::ModuleContext context;
    context.fixtures = &fixtures;
    context.storeDir = dir.string();
    context.stateFile = (dir / (m.name() + ".json")).string();
    // A fixed seed keeps runs repeatable, and a single password round keeps the registration below
    // cheap.
    context.secrets = fqpeer::Secrets::seededForTesting(1);
    context.passwordRounds = 1;
    context.baseURL = [](const std::string&) { return std::string("http://127.0.0.1:1"); };
    m.attach(context);
  };
  attach(*accounts);
  attach(*service);
  attach(*mark);
  // Issued after attach, so the account module already has the state file's content, if any,
  // behind it.
  const std::string session = accounts->issueSession("10001");
  const std::string json = "application/json", form = "application/x-www-form-urlencoded";
  service->answer(call("FERNQUILL_HOST", "/app/appService/getCurrentScore", "", "", form, session));
  service->answer(call("FERNQUILL_HOST", "/app/appUserScore/month/list", "user_id=1", "", form, session));
  service->answer(call("FERNQUILL_HOST", "/app/appTaskV2/querylist", "action=Task&offset=0&limit=9", "", form, session));
  service->answer(call("FERNQUILL_MARK_HOST", "/mark/app/getList", "", "", form, session));
  mark->answer(call("FERNQUILL_MARK_HOST", "/mark/app/getList", "", "", form, session));
  // The task is applied for first, then submitted under the same session with the input as the raw
  // body.
  if (place == 3) {
    service->answer(call("FERNQUILL_HOST", "/app/appTaskV2/apply", "", "task_info_id=193&time=5&token=x", form, session));
    service->answer(call("FERNQUILL_HOST", "/app/appTaskV2/submit", "", input, json, session));
  }
  // Percent-encoding keeps the input in one form field: "a&b" stays a single answer instead of
  // starting a field named b.
  if (place == 4)
    mark->answer(call("FERNQUILL_MARK_HOST", "/mark/app/submit", "",
                      "mark_id=21&page_id=21-3&answer=" + fqpeer::percentEncode(input), form, session));
  // What was read is written again whole.
  accounts->registerAccount("fuzz", "fuzz-password");
  service->answer(call("FERNQUILL_HOST", "/app/appUserPhone/sendMessage", "", "phone_number=13811112222", form, session));
}

}  // namespace peer_state_fuzz
