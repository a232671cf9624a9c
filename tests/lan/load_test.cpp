// The LAN server under load, over real sockets on 127.0.0.1 with shortened limits:
// whole-request deadlines, the cap on connections served at once (the longest silent
// connection yields, busy ones refuse with 503), reused worker threads, and stop and
// destruction with connections in progress.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "core/lan/wifi_runtime.hpp"
#include "lan_test_support.hpp"

#ifdef _WIN32
#include <windows.h>
#include <tlhelp32.h>
#endif

using namespace kovari::lan;
using namespace kovari::lan::testing;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

struct Server {
  TempDir dir;
  std::unique_ptr<WifiRuntime> runtime;
  std::uint16_t port = 0;

  explicit Server(ServerLimits limits) {
    WifiOptions o;
    o.probes = {"127.0.0.2:80"};
    o.data_root = dir.path / "data";
    o.dist_dir = dir.path / "dist";
    o.limits = limits;
    runtime = std::make_unique<WifiRuntime>(std::move(o));
    auto started = runtime->start(free_port_range(1), dump_compact(lan_snapshot()));
    EXPECT_TRUE(started.ok()) << started.error();
    port = Json::parse(started.value())["port"].get<std::uint16_t>();
  }
};

ServerLimits limits(std::chrono::milliseconds head, std::chrono::milliseconds body, std::size_t cap = 256) {
  ServerLimits l;
  l.head_deadline = head;
  l.body_deadline = body;
  l.max_connections = cap;
  return l;
}

/** True when the server has closed the connection or sent something within `wait`. */
bool server_spoke(int fd, std::chrono::milliseconds wait) {
  pollfd p{};
  p.fd = static_cast<decltype(p.fd)>(fd);
  p.events = POLLIN;
  return poll(&p, 1, static_cast<int>(wait.count())) > 0;
}

#ifdef _WIN32
long threads_of_this_process() {
  HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  long n = 0;
  const DWORD self = ::GetCurrentProcessId();
  for (bool more = ::Thread32First(snapshot, &entry); more; more = ::Thread32Next(snapshot, &entry))
    n += entry.th32OwnerProcessID == self;
  ::CloseHandle(snapshot);
  return n;
}
#else
long threads_of_this_process() {
  std::ifstream status("/proc/self/status");
  std::string key;
  long n = 0;
  while (status >> key) {
    if (key == "Threads:") status >> n;
    status.ignore(1 << 12, '\n');
  }
  return n;
}
#endif

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

/** A connection whose request head has arrived and whose body never ends: it keeps its worker. */
int busy_with_a_head(int port) {
  int fd = connect_local(port);
  send_bytes(fd, "POST /api/wifi/login HTTP/1.1\r\nContent-Length: 20\r\n\r\n{");
  return fd;
}

}  // namespace

TEST(LanLoad, DeadlinesEndTrickledRequestsThatTheTimeOutPerReadWouldKeep) {
  // Every byte comes well within the 5 s of a read; only the whole-request deadlines end these.
  struct Case {
    const char* name;
    std::string first;     // sent at once
    std::string trickled;  // then one byte every `every`
    std::chrono::milliseconds every;
    bool answered;        // an answer is expected (the route's, with what arrived)
    double min_s, max_s;  // when the answer or the close comes, from the connect
  };
  const std::string head = "GET /api/wifi/info HTTP/1.1\r\nHost: x\r\n\r\n";
  const Case cases[] = {
      {"head trickled past its deadline", "GET /api/wifi/info HTTP/1.1\r\n", std::string(40, 'X'), 400ms, false, 1.9,
       4.5},
      {"body trickled past its deadline", "POST /api/wifi/login HTTP/1.1\r\nContent-Length: 400\r\n\r\n",
       std::string(40, ' '), 400ms, true, 1.9, 4.5},
      {"head trickled within its deadline", "", head, 10ms, true, 0.3, 2.0},
      {"silent connection", "", "", 0ms, false, 1.9, 4.5},
  };
  Server s(limits(2000ms, 2000ms, /*cap=*/16));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto start = Clock::now();
    int fd = connect_local(s.port);
    ASSERT_GE(fd, 0);
    send_bytes(fd, c.first);
    for (char byte : c.trickled) {
      if (server_spoke(fd, c.every)) break;
      send_bytes(fd, std::string(1, byte));
    }
    auto reply = read_reply(fd);
    double took = seconds_since(start);
    EXPECT_EQ(reply.answered, c.answered) << reply.head;
    if (c.answered && c.trickled == head) {
      EXPECT_EQ(reply.status, 200) << reply.body;
    } else if (c.answered) {
      // The login route's own refusal of what arrived: never a success.
      EXPECT_NE(reply.status, 200) << reply.body;
    }
    EXPECT_GE(took, c.min_s);
    EXPECT_LE(took, c.max_s);
  }
}

TEST(LanLoad, AtTheCapTheLongestSilentConnectionYieldsAndBusyWorkersRefuseWith503) {
  Server s(limits(20000ms, 20000ms, /*cap=*/2));
  // A worker lets go of a connection just after the peer has seen it end.
  auto settle = [&] {
    for (int i = 0; i < 300 && s.runtime->connections_in_flight() > 0; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(s.runtime->connections_in_flight(), 0);
  };
  // Two connections still sending their heads take both workers.
  int oldest = connect_local(s.port);
  send_bytes(oldest, "GET /api/wifi/info HTTP/1.1\r\n");
  std::this_thread::sleep_for(100ms);
  int younger = connect_local(s.port);
  send_bytes(younger, "GET /api/wifi/info HTTP/1.1\r\n");
  std::this_thread::sleep_for(100ms);

  // A whole request still gets its answer: the oldest silent connection gives its place.
  auto normal = request(s.port, "GET", "/api/wifi/info");
  EXPECT_EQ(normal.status, 200) << normal.body;
  ASSERT_TRUE(server_spoke(oldest, 2000ms));
  EXPECT_FALSE(read_reply(oldest).answered);
  EXPECT_FALSE(server_spoke(younger, 200ms)) << "the younger connection keeps its worker";
  send_bytes(younger, "Host: x\r\n\r\n");
  EXPECT_EQ(read_reply(younger).status, 200);

  // Two requests whose heads have arrived are never displaced: a third is refused at once.
  settle();
  int busy1 = busy_with_a_head(s.port);
  int busy2 = busy_with_a_head(s.port);
  std::this_thread::sleep_for(500ms);
  auto start = Clock::now();
  auto refused = request(s.port, "GET", "/api/wifi/info");
  EXPECT_LT(seconds_since(start), 1.0);
  EXPECT_EQ(refused.status, 503);
  EXPECT_EQ(refused.head.substr(0, refused.head.find("\r\n")), "HTTP/1.1 503 Service Unavailable");
  EXPECT_EQ(refused.header("Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(refused.header("Connection"), "close");
  EXPECT_EQ(refused.body, R"({"erreur":"Serveur occupé : réessayez dans un instant.","ok":false})");
  EXPECT_FALSE(server_spoke(busy1, 100ms));

  // Once they end, the server serves again. A worker hands its place back just
  // after closing, so wait for that before asking (a sanitizer build is slow there).
  for (int fd : {busy1, busy2}) {
    send_bytes(fd, std::string(19, ' '));
    auto r = read_reply(fd);
    EXPECT_TRUE(r.answered);
    EXPECT_NE(r.status, 503);
  }
  settle();
  EXPECT_EQ(request(s.port, "GET", "/api/wifi/info").status, 200);
  settle();
}

TEST(LanLoad, ConnectionsAreServedByTheSameWorkersWithoutNewThreads) {
  Server s(limits(20000ms, 20000ms, /*cap=*/16));
  const long started = threads_of_this_process();
  // Twelve connections served at once, then a hundred one after another.
  std::vector<int> open;
  for (int i = 0; i < 12; ++i) {
    open.push_back(connect_local(s.port));
    send_bytes(open.back(), "GET /api/wifi/info HTTP/1.1\r\n");
  }
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(threads_of_this_process(), started);
  EXPECT_EQ(s.runtime->connections_in_flight(), 12);
  for (int fd : open) send_bytes(fd, "\r\n");
  for (int fd : open) EXPECT_EQ(read_reply(fd).status, 200);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(request(s.port, "GET", "/api/wifi/info").status, 200) << i;
  EXPECT_EQ(threads_of_this_process(), started);
}

TEST(LanLoad, StopLetsARequestInProgressFinishAndDestructionEndsTheRestAtOnce) {
  auto s = std::make_unique<Server>(limits(20000ms, 20000ms, /*cap=*/16));
  int in_progress = connect_local(s->port);
  send_bytes(in_progress, "GET /api/wifi/info HTTP/1.1\r\n");
  int stalled = connect_local(s->port);
  send_bytes(stalled, "GET /api/wifi/info HTTP/1.1\r\n");
  std::this_thread::sleep_for(100ms);
  s->runtime->stop();
  send_bytes(in_progress, "\r\n");
  EXPECT_EQ(read_reply(in_progress).status, 200);

  // The stalled one would hold its worker for 20 s; destruction does not wait for it.
  auto start = Clock::now();
  s.reset();
  EXPECT_LT(seconds_since(start), 5.0);
  EXPECT_FALSE(read_reply(stalled).answered);
}

TEST(LanLoad, StopEndsTheWaitsForConnectionsAtOnceAndAStartServesAgainOnTheSamePort) {
  Server s(limits(20000ms, 20000ms, /*cap=*/8));
  const long threads = threads_of_this_process();
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    // Every worker is idle, waiting for a connection, when the server stops.
    auto start = Clock::now();
    s.runtime->stop();
    EXPECT_LT(seconds_since(start), 1.0);
    EXPECT_FALSE(s.runtime->running());
    ASSERT_EQ(connect_local(s.port), -1) << "nothing listens after a stop";
    auto again = s.runtime->start(s.port, "");
    ASSERT_TRUE(again.ok()) << again.error();
    ASSERT_EQ(Json::parse(again.value())["port"], s.port);
    ASSERT_EQ(request(s.port, "GET", "/api/wifi/info").status, 200);
  }
  EXPECT_EQ(threads_of_this_process(), threads);
}

TEST(LanLoad, AStartWhileEveryWorkerIsStillBusyKeepsTheCap) {
  Server s(limits(20000ms, 20000ms, /*cap=*/2));
  int busy1 = busy_with_a_head(s.port);
  int busy2 = busy_with_a_head(s.port);
  std::this_thread::sleep_for(300ms);
  s.runtime->stop();
  ASSERT_TRUE(s.runtime->start(s.port, "").ok());
  // Nobody is free to take it: the newcomer is refused at once, not left waiting.
  auto start = Clock::now();
  auto refused = request(s.port, "GET", "/api/wifi/info");
  EXPECT_LT(seconds_since(start), 1.0);
  EXPECT_EQ(refused.status, 503);
  for (int fd : {busy1, busy2}) {
    send_bytes(fd, std::string(19, ' '));
    EXPECT_TRUE(read_reply(fd).answered);
  }
  // Once a worker is free it serves again, however the server was started.
  for (int i = 0; i < 300 && s.runtime->connections_in_flight() > 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(request(s.port, "GET", "/api/wifi/info").status, 200);
}

TEST(LanLoad, AnAnsweredRequestFreesItsWorkerAtOnceUnlessMoreBytesMayCome) {
  Server s(limits(20000ms, 20000ms, /*cap=*/1));
  // Reads the answer without closing: the peer keeps the connection open.
  auto read_answer_keep_open = [](int fd) {
    std::string all;
    char buf[4096];
    for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) all.append(buf, static_cast<std::size_t>(n));
    return all;
  };
  const std::string get = "GET /api/wifi/info HTTP/1.1\r\nHost: x\r\n\r\n";

  // A whole request: once answered, the only worker is free for the next one, even
  // though the first peer has not closed its side.
  int first = connect_local(s.port);
  send_bytes(first, get);
  EXPECT_EQ(read_answer_keep_open(first).substr(0, 15), "HTTP/1.1 200 OK");
  auto start = Clock::now();
  auto next = request(s.port, "GET", "/api/wifi/info");
  EXPECT_EQ(next.status, 200) << next.body;
  EXPECT_LT(seconds_since(start), 0.5);
  close_socket(first);

  // A body announced beyond what is read (the cap on bodies): what follows it is
  // read before closing, so that the connection ends cleanly rather than with a
  // reset, which on many systems drops an answer that the peer has not read yet.
  for (int i = 0; i < 300 && s.runtime->connections_in_flight() > 0; ++i) std::this_thread::sleep_for(10ms);
  int fd = connect_local(s.port);
  send_bytes(fd, "POST /api/wifi/login HTTP/1.1\r\nContent-Length: 10000000\r\n\r\n" + std::string(4194304, ' ') +
                     "BEYOND-THE-CAP");
  std::this_thread::sleep_for(300ms);
  std::string all;
  char buf[65536];
  ssize_t n;
  while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) all.append(buf, static_cast<std::size_t>(n));
  const int error = n < 0 ? errno : 0;
  close_socket(fd);
  EXPECT_EQ(n, 0) << "the connection ended with error " << error;
  EXPECT_EQ(all.substr(0, 9), "HTTP/1.1 ");
}
