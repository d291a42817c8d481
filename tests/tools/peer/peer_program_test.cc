// The fernquill-peer program, run as a child process.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "tests/support/http_get.h"
#include "tests/support/test_server.h"

extern char** environ;

namespace {

struct Started {
  pid_t pid = -1;
  int out = -1;
  std::string text;
  std::map<std::string, std::string> settings;
};

// A first port for the program's listeners, which take the ports after it one
// by one: below the system's ephemeral range, where the connections of tests
// running beside this one take no port.
int firstPort() {
  int low = 0, high = 0;
  std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> low >> high;
  if (low < 2048 + 400) {
    // No room below the range: a port the system gives out, free again.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), len);
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
  }
  static std::mt19937 random(std::random_device{}());
  return std::uniform_int_distribution<int>(std::max(1024, low - 12000), low - 400)(random);
}

// Runs the program on ports from `port` on; its settings once it printed them.
Started startPeer(int port) {
  Started s;
  std::vector<std::string> args{FERNQUILL_PEER_BIN, "--port", std::to_string(port)};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int fds[2];
  if (pipe(fds) != 0) return s;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  if (posix_spawn(&s.pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) s.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  s.out = fds[0];
  char buf[512];
  while (s.text.find("store: ") == std::string::npos) {
    ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    s.text.append(buf, static_cast<size_t>(n));
  }
  for (size_t pos = 0; pos < s.text.size();) {
    size_t end = s.text.find('\n', pos);
    std::string line = s.text.substr(pos, end - pos);
    if (size_t eq = line.find('='); eq != std::string::npos) s.settings[line.substr(0, eq)] = line.substr(eq + 1);
    pos = end == std::string::npos ? s.text.size() : end + 1;
  }
  return s;
}

TEST(PeerProgramTest, ServesFromTheGivenPortAndPrintsTheSettings) {
  // Its listeners take one port after the other: another program may hold
  // one of them, and then the run is tried again from another port.
  int port = 0;
  Started started;
  for (int attempt = 0; attempt < 10; ++attempt) {
    port = firstPort();
    started = startPeer(port);
    ASSERT_GT(started.pid, 0);
    if (started.settings.count("FERNQUILL_HOST")) break;
    int status = 0;
    waitpid(started.pid, &status, 0);
    close(started.out);
  }
  const std::string& out = started.text;
  const std::map<std::string, std::string>& settings = started.settings;
  const pid_t pid = started.pid;
  ASSERT_TRUE(settings.count("FERNQUILL_HOST")) << out;
  // The listeners take the ports from the one given on.
  std::vector<std::string> firstPort;
  for (const auto& [key, url] : settings)
    if (url.find(":" + std::to_string(port)) != std::string::npos) firstPort.push_back(key);
  EXPECT_EQ(firstPort.size(), 1u) << out;
  std::string scenes = fqtest::HttpGet(settings.at("FERNQUILL_HOST") + "/app/appTaskV2/querylist?action=TaskScene");
  EXPECT_NE(scenes.find("\"Success\""), std::string::npos) << scenes;
  kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  close(started.out);
}

}  // namespace
