// The fernquill-peer program, run as a child process.
#include <gtest/gtest.h>
#include <curl/curl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/test_server.h"

extern char** environ;

namespace {

size_t collect(char* data, size_t size, size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

std::string get(const std::string& url) {
  std::string body;
  CURL* c = curl_easy_init();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
  curl_easy_perform(c);
  curl_easy_cleanup(c);
  return body;
}

TEST(PeerProgramTest, ServesFromTheGivenPortAndPrintsTheSettings) {
  const int port = fqtest::TestServer::unusedPort();
  std::vector<std::string> args{FERNQUILL_PEER_BIN, "--port", std::to_string(port)};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string out;
  char buf[512];
  while (out.find("store: ") == std::string::npos) {
    ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  std::map<std::string, std::string> settings;
  for (size_t pos = 0; pos < out.size();) {
    size_t end = out.find('\n', pos);
    std::string line = out.substr(pos, end - pos);
    if (size_t eq = line.find('='); eq != std::string::npos) settings[line.substr(0, eq)] = line.substr(eq + 1);
    pos = end == std::string::npos ? out.size() : end + 1;
  }
  ASSERT_TRUE(settings.count("FERNQUILL_HOST")) << out;
  // The listeners take the ports from the one given on.
  std::vector<std::string> firstPort;
  for (const auto& [key, url] : settings)
    if (url.find(":" + std::to_string(port)) != std::string::npos) firstPort.push_back(key);
  EXPECT_EQ(firstPort.size(), 1u) << out;
  std::string scenes = get(settings["FERNQUILL_HOST"] + "/app/appTaskV2/querylist?action=TaskScene");
  EXPECT_NE(scenes.find("\"Success\""), std::string::npos) << scenes;
  kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  close(fds[0]);
}

}  // namespace
