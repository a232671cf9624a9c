// The LAN server under a flood of slow connections, on 127.0.0.1 only, with bounded
// counts and durations. The server runs in its own process (kovari-host-harness,
// started through the real native command) whose open-file limit is 1 024, soft and
// hard, so it cannot raise it: 3 000 connections each send one byte of a request head
// every 3 s, which the 5 s time-out per read never ends. Meanwhile ordinary requests
// must be answered at once; the slow connections must be closed by the deadline of
// the head; threads, descriptors and memory of the server must come back to what they
// were before the flood.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "../lan_test_support.hpp"

using namespace kovari::lan;
using namespace kovari::lan::testing;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

constexpr int kSlowConnections = 3000;
constexpr auto kDrip = 3s;
constexpr auto kHeadDeadline = 10s;  // the server's whole-request deadline for a head
constexpr rlim_t kServerFileLimit = 1024;

/** kovari-host-harness in a child process with its own open-file limit; JSON lines in and out. */
class Harness {
 public:
  Harness(const std::string& program, const fs::path& home, rlim_t soft, rlim_t hard) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      rlimit limit{soft, hard};
      ::setrlimit(RLIMIT_NOFILE, &limit);
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      std::string env_home = "HOME=" + home.string();
      char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};
      char* const envp[] = {const_cast<char*>(env_home.c_str()), const_cast<char*>("PATH=/usr/bin:/bin"), nullptr};
      ::execve(program.c_str(), argv, envp);
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    to_ = in[1];
    from_ = ::fdopen(out[0], "r");
  }
  ~Harness() {
    if (to_ >= 0) ::close(to_);  // end of input: the harness ends
    if (from_) std::fclose(from_);
    if (pid_ > 0) {
      for (int i = 0; i < 50 && ::waitpid(pid_, nullptr, WNOHANG) == 0; ++i) std::this_thread::sleep_for(100ms);
      if (::kill(pid_, 0) == 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
      }
    }
  }
  pid_t pid() const { return pid_; }
  Json call(const std::string& command, const Json& args) {
    std::string line = dump_compact(Json{{"command", command}, {"args", args}}) + "\n";
    if (::write(to_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return {};
    char buf[1 << 16];
    if (!from_ || !std::fgets(buf, sizeof buf, from_)) return {};
    return Json::parse(buf, nullptr, false);
  }

 private:
  pid_t pid_ = -1;
  int to_ = -1;
  FILE* from_ = nullptr;
};

/** What /proc tells of a process: threads, open descriptors, resident memory. */
struct Usage {
  long threads = 0;
  long descriptors = 0;
  long rss_kib = 0;
};

Usage usage_of(pid_t pid) {
  Usage u;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  while (status >> key) {
    if (key == "Threads:")
      status >> u.threads;
    else if (key == "VmRSS:")
      status >> u.rss_kib;
    status.ignore(1 << 12, '\n');
  }
  std::error_code ec;
  for (auto it = fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec);
       !ec && it != fs::directory_iterator(); it.increment(ec))
    ++u.descriptors;
  return u;
}

rlim_t soft_file_limit(pid_t pid) {
  rlimit limit{};
  ::prlimit(pid, RLIMIT_NOFILE, nullptr, &limit);
  return limit.rlim_cur;
}

/** Room for the flood's own sockets in this process. */
bool raise_own_file_limit(rlim_t wanted) {
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  if (limit.rlim_cur >= wanted) return true;
  limit.rlim_cur = wanted;
  if (limit.rlim_max < wanted) limit.rlim_max = wanted;  // root may raise the hard limit too
  return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

int connect_non_blocking(std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 && errno != EINPROGRESS) {
    ::close(fd);
    return -1;
  }
  return fd;
}

/** True once the server has ended the connection (end of stream or reset); what it sent is read and dropped. */
bool closed_by_server(int fd) {
  char buf[512];
  for (;;) {
    ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) continue;
    if (n == 0) return true;
    // Still connecting (ENOTCONN) or nothing to read: open.
    return errno == ECONNRESET || errno == ECONNREFUSED || errno == ETIMEDOUT || errno == EPIPE;
  }
}

double median(std::vector<double> xs) {
  std::sort(xs.begin(), xs.end());
  return xs.empty() ? 0 : xs[xs.size() / 2];
}

std::string harness_program() {
  const char* p = std::getenv("KOVARI_HARNESS");
  return p ? p : "";
}

}  // namespace

TEST(LanFlood, SlowConnectionsNeitherStallOrdinaryRequestsNorOutliveTheDeadline) {
  const std::string program = harness_program();
  ASSERT_FALSE(program.empty()) << "KOVARI_HARNESS names kovari-host-harness";
  ASSERT_TRUE(raise_own_file_limit(kSlowConnections + 512))
      << "the flood needs more descriptors than this process may open";
  TempDir home;
  Harness server(program, home.path, kServerFileLimit, kServerFileLimit);
  ASSERT_GT(server.pid(), 0);
  Json started = server.call("demarrer_serveur_wifi",
                             {{"port", free_port_range(10)}, {"snapshotJson", dump_compact(lan_snapshot())}});
  ASSERT_TRUE(started.value("ok", false)) << started.dump();
  const auto port = Json::parse(started["result"].get<std::string>())["port"].get<std::uint16_t>();
  ASSERT_EQ(soft_file_limit(server.pid()), kServerFileLimit);

  // Every worker serves once before the idle figures are taken: a burst of requests,
  // more than there are workers, all connected before any of them sends its head.
  {
    std::vector<int> burst;
    for (int i = 0; i < 400; ++i) burst.push_back(connect_local(port));
    for (int fd : burst) send_bytes(fd, "GET /api/wifi/info HTTP/1.1\r\nHost: x\r\n\r\n");
    for (int fd : burst) read_reply(fd);
  }
  std::this_thread::sleep_for(300ms);
  const Usage idle = usage_of(server.pid());

  // The flood: every connection sends the next byte of a request head every 3 s.
  const std::string head = "GET /api/wifi/info HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: 1\r\n\r\n";
  struct Slow {
    int fd;
    Clock::duration closed_after{-1};
  };
  std::vector<Slow> slow;
  const auto flood_start = Clock::now();
  for (int i = 0; i < kSlowConnections; ++i) {
    int fd = connect_non_blocking(port);
    ASSERT_GE(fd, 0) << "connection " << i;
    slow.push_back({fd});
  }

  // Ordinary requests during the flood, one after another from a thread of their own.
  std::atomic<bool> flooding{true};
  std::vector<double> latencies_ms;
  std::vector<std::string> failures;
  std::thread ordinary([&] {
    std::this_thread::sleep_for(200ms);
    while (flooding.load() && Clock::now() - flood_start < kHeadDeadline - 1s) {
      auto t = Clock::now();
      auto reply = request(port, "GET", "/api/wifi/info");
      latencies_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t).count());
      if (reply.status != 200 || reply.json().value("mode_principal", false) != true)
        failures.push_back(std::to_string(reply.status) + " " + reply.body);
      // Sparse enough that the slow connections they displace leave most of the
      // others to the deadline.
      std::this_thread::sleep_for(100ms);
    }
  });

  std::size_t sent = 0;
  auto next_drip = flood_start;
  int open = kSlowConnections;
  while (open > 0 && Clock::now() - flood_start < kHeadDeadline + 8s) {
    if (Clock::now() >= next_drip && sent < head.size()) {
      for (auto& s : slow)
        if (s.closed_after.count() < 0) ::send(s.fd, &head[sent], 1, MSG_DONTWAIT | MSG_NOSIGNAL);
      ++sent;
      next_drip += kDrip;
    }
    for (auto& s : slow) {
      if (s.closed_after.count() < 0 && closed_by_server(s.fd)) {
        s.closed_after = Clock::now() - flood_start;
        --open;
      }
    }
    std::this_thread::sleep_for(100ms);
  }
  flooding.store(false);
  ordinary.join();
  for (auto& s : slow) ::close(s.fd);

  EXPECT_EQ(open, 0) << "slow connections still open " << (kHeadDeadline + 8s).count() << " s after the flood began";
  Clock::duration last{};
  for (auto& s : slow) last = std::max(last, s.closed_after);
  // The last ones held their worker until the deadline of their head: the 5 s time-out
  // per read never fires, since a byte comes every 3 s.
  EXPECT_GE(last, kHeadDeadline - 200ms);
  EXPECT_LE(last, kHeadDeadline + 3s);

  EXPECT_TRUE(failures.empty()) << failures.size() << " ordinary requests failed, first: " << failures.front();
  ASSERT_GE(latencies_ms.size(), 40u);
  EXPECT_LT(median(latencies_ms), 5.0) << "median of " << latencies_ms.size() << " ordinary requests during the flood";

  // Back to idle: same threads and descriptors; memory within what reuse of the
  // workers' stacks and the allocator's arenas can explain.
  Usage after{};
  for (int i = 0; i < 50; ++i) {
    after = usage_of(server.pid());
    if (after.descriptors <= idle.descriptors && after.threads <= idle.threads) break;
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_EQ(after.threads, idle.threads);
  EXPECT_EQ(after.descriptors, idle.descriptors);
  EXPECT_LT(after.rss_kib, idle.rss_kib + 16 * 1024)
      << "idle " << idle.rss_kib << " KiB, after " << after.rss_kib << " KiB";

  EXPECT_EQ(request(port, "GET", "/api/wifi/info").status, 200);
  server.call("arreter_serveur_wifi", Json::object());
}

TEST(LanFlood, StartRaisesTheOpenFileLimitToTheHardLimit) {
  const std::string program = harness_program();
  ASSERT_FALSE(program.empty()) << "KOVARI_HARNESS names kovari-host-harness";
  TempDir home;
  Harness server(program, home.path, 1024, 4096);
  ASSERT_GT(server.pid(), 0);
  ASSERT_TRUE(server.call("etat_serveur_wifi", Json::object()).value("ok", false));  // the harness runs
  ASSERT_EQ(soft_file_limit(server.pid()), 1024u);
  Json started = server.call("demarrer_serveur_wifi",
                             {{"port", free_port_range(10)}, {"snapshotJson", dump_compact(lan_snapshot())}});
  ASSERT_TRUE(started.value("ok", false)) << started.dump();
  EXPECT_EQ(soft_file_limit(server.pid()), 4096u);
  server.call("arreter_serveur_wifi", Json::object());
}
