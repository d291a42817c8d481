// Runs the second application of the team (second_app.cc) as a child
// process: a copy of the main bundle under another identifier, its own home,
// the shared keychain root. Answers its output lines.
#pragma once

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/foundation/bundle.h"
#include "platform/foundation/files.h"
#include "platform/foundation/plist.h"
#include "platform/foundation/text.h"

extern char** environ;

namespace accounttest {

// The second application's bundle folder under root.
inline std::string makeSecondBundle(const std::string& root) {
  namespace fnd = platform::foundation;
  std::string folder = root + "/second.bundle";
  fnd::FileManager::createDirectory(folder);
  std::string main = fnd::Bundle::main()->bundlePath();
  fnd::Value info = fnd::readPlistFile(main + "/Info.plist").value;
  info.set("CFBundleIdentifier", "com.fernquill.second");
  EXPECT_TRUE(fnd::writePlistFile(folder + "/Info.plist", info, fnd::PlistFormat::Xml));
  EXPECT_TRUE(fnd::FileManager::copyItem(main + "/Secrets.plist", folder + "/Secrets.plist"));
  return folder;
}

inline std::vector<std::string> runSecondApp(const std::string& program, const std::string& bundle,
                                             const std::string& root, int shareMode,
                                             const std::vector<std::string>& command) {
  std::vector<std::string> args = {program, bundle, root + "/second-home", root + "/keychain",
                                   std::to_string(shareMode)};
  args.insert(args.end(), command.begin(), command.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int out[2];
  EXPECT_EQ(pipe(out), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  pid_t pid = 0;
  EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string text;
  char buf[512];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command[0];
  auto lines = platform::foundation::text::split(text, "\n");
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

}  // namespace accounttest
