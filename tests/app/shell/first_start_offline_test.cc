// The program's first start on its embedded default, headless for some
// seconds, in a network namespace with only loopback: every connection it
// tries is to loopback (the peer). The network layers leave a console line
// for each connection that fails, naming the host and address, and for each
// name that does not resolve; off loopback every connection fails in such a
// namespace, so no such line names another address. A second run with the
// service host set off loopback shows that the lines are there to be seen.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "platform/foundation/sandbox.h"
#include "platform/network/memory_loader.h"
#include "tests/support/loopback_only.h"

namespace {

struct ChildRun {
  bool ran = false;
  std::string skipped;  // why it could not run isolated
  int status = -1;
  std::string log;
};

// Runs the program with `args`; its standard error is the log. The child
// makes a network namespace of its own (lo up) when it may; else it runs
// only when this process's namespace has nothing but loopback.
ChildRun runIsolated(const std::vector<std::string>& args) {
  ChildRun run;
  const std::string besides = fqtest::networkBesidesLoopback();
  int fds[2];
  if (pipe(fds) != 0) return run;
  int verdict[2];  // the child tells whether it is isolated before exec
  if (pipe2(verdict, O_CLOEXEC) != 0) return run;
  std::vector<std::string> all{FERNQUILL_BIN};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const bool needOwn = !besides.empty();
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    close(verdict[0]);
    char ok = 'y';
    if (needOwn) {
      ok = 'n';
      if (unshare(CLONE_NEWNET) == 0) {
        int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ifreq ifr{};
        std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
        if (s >= 0 && ioctl(s, SIOCGIFFLAGS, &ifr) == 0) {
          ifr.ifr_flags = static_cast<short>(ifr.ifr_flags | IFF_UP);
          if (ioctl(s, SIOCSIFFLAGS, &ifr) == 0) ok = 'y';
        }
        if (s >= 0) close(s);
      }
    }
    (void)!write(verdict[1], &ok, 1);
    if (ok != 'y') _exit(111);
    dup2(fds[1], STDERR_FILENO);
    close(fds[1]);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(fds[1]);
  close(verdict[1]);
  char ok = 'n';
  if (pid < 0 || read(verdict[0], &ok, 1) != 1) ok = 'n';
  close(verdict[0]);
  char buf[4096];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) run.log.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  if (pid > 0) waitpid(pid, &status, 0);
  if (ok != 'y') {
    run.skipped = besides + ", and no network namespace of its own could be made (unshare needs root)";
    return run;
  }
  run.ran = true;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

// The log's lines about failed connections and look-ups that name an
// address or host off loopback.
std::vector<std::string> offLoopback(const std::string& log) {
  static const std::regex connection(R"((network|vsocket): connection to (\S+) port \d+ \(address ([^)]+)\) failed)");
  static const std::regex lookup(R"((network|vsocket): name look-up of (\S+) failed)");
  static const std::regex refused(R"(plain http to (\S+) refused|cleartext request to (\S+) refused)");
  std::vector<std::string> out;
  size_t start = 0;
  while (start < log.size()) {
    size_t end = log.find('\n', start);
    if (end == std::string::npos) end = log.size();
    const std::string line = log.substr(start, end - start);
    start = end + 1;
    std::smatch m;
    if (std::regex_search(line, m, connection)) {
      const std::string address = m[3].str();
      if (!platform::network::isLoopbackHostName(m[2].str()) ||
          (address != "none" && !platform::network::isLoopbackHostName(address)))
        out.push_back(line);
    } else if (std::regex_search(line, m, lookup)) {
      if (!platform::network::isLoopbackHostName(m[2].str())) out.push_back(line);
    } else if (std::regex_search(line, m, refused)) {
      out.push_back(line);
    }
  }
  return out;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\n";
  return s;
}

TEST(FirstStartOffline, TheEmbeddedDefaultTriesNoConnectionOffLoopback) {
  const std::string home = platform::foundation::Sandbox::home() + "/../offline-home";
  ChildRun run = runIsolated({"--home", home, "--headless", "--seconds", "6"});
  if (!run.ran) GTEST_SKIP() << "not isolated: " << run.skipped;
  ASSERT_EQ(run.status, 0) << run.log;
  ASSERT_NE(run.log.find("no service host set: every service is the local service peer on 127.0.0.1"),
            std::string::npos)
      << run.log;
  // The start talked to the peer: the launch action log was answered.
  EXPECT_NE(run.log.find("{\"result\":{\"result\":\"Success\"}}"), std::string::npos) << run.log;
  EXPECT_NE(run.log.find("local service peer: siteHost = http://127.0.0.1:"), std::string::npos) << run.log;
  EXPECT_EQ(joined(offLoopback(run.log)), "") << "connections off loopback were tried";
}

TEST(FirstStartOffline, AServiceHostOffLoopbackShowsInTheLog) {
  const std::string home = platform::foundation::Sandbox::home() + "/../offline-home-2";
  ChildRun run = runIsolated({"--home", home, "--headless", "--seconds", "3", "--set", "FERNQUILL_HOST=https://128.0.0.1:9",
                         "--set", "FERNQUILL_HOST.test=https://128.0.0.1:9", "--set",
                         "FERNQUILL_HOST.prod=https://128.0.0.1:9"});
  if (!run.ran) GTEST_SKIP() << "not isolated: " << run.skipped;
  const auto lines = offLoopback(run.log);
  ASSERT_FALSE(lines.empty()) << run.log;
  EXPECT_NE(joined(lines).find("connection to 128.0.0.1 port 9 (address 128.0.0.1) failed"), std::string::npos)
      << joined(lines);
}

}  // namespace
