/*
 * Helpers for tests that talk to the LAN server over loopback. Each request opens a new
 * connection, sends every byte, reads until the server closes, then splits the reply at the first
 * blank line into head and body. Under Windows, shims give Winsock the POSIX names and carry
 * sockets as int, so the callers compile the same on both systems. ManualClock hands out closures
 * that share its atomic counter, so an advance made by the test is seen by server threads. The
 * fixture accounts store the same hash strings that login_body sends.
 */
#pragma once
// Helpers for the LAN tests over real sockets on 127.0.0.1: a raw HTTP client, a
// clock the test moves by hand, a throw-away data folder and a fixed snapshot.
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/lan/json_util.hpp"
#include "platform/net.hpp"

namespace kovari::lan::testing {

struct HttpReply {
  bool answered = false;  // false: the server closed without a byte
  int status = 0;
  std::string head;
  std::string body;
  // Parses without throwing: an empty or malformed body gives a discarded value rather than an
  // exception.
  Json json() const { return Json::parse(body, nullptr, false); }
  std::string header(const std::string& name) const {
    auto at = head.find("\r\n" + name + ": ");
    if (at == std::string::npos) return {};
    // The search includes the leading CRLF, so the status line never matches and names are
    // case-sensitive. For example, with "HTTP/1.1 503 X\r\nConnection: close" and name
    // "Connection", `at` lands on the CR, moves 10 + 4 characters to the 'c', and the substring
    // runs to the end because no CRLF follows.
    at += name.size() + 4;
    return head.substr(at, head.find("\r\n", at) - at);
  }
};

// The same client over Winsock for the Windows build: sockets carried as int, as
// the server's own code carries them.
#ifdef _WIN32
using ssize_t = long long;
// Winsock's send raises no SIGPIPE, so a zero flag keeps the POSIX call sites unchanged.
inline constexpr int MSG_NOSIGNAL = 0;
inline int close_socket(int fd) { return ::closesocket(static_cast<SOCKET>(fd)); }
inline int poll(pollfd* fds, unsigned long n, int ms) { return ::WSAPoll(fds, n, ms); }
inline int new_tcp_socket() {
  // A function-local static runs WSAStartup once, even across threads; if it failed, every later
  // socket request returns -1.
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started ? static_cast<int>(::socket(AF_INET, SOCK_STREAM, 0)) : -1;
}
inline void set_timeouts(int fd, int seconds) {
  // Winsock takes these time-outs as a DWORD in milliseconds, while the POSIX branch below takes a
  // timeval in seconds.
  DWORD ms = static_cast<DWORD>(seconds) * 1000;
  ::setsockopt(static_cast<SOCKET>(fd), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
  ::setsockopt(static_cast<SOCKET>(fd), SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
}
#else
inline int close_socket(int fd) { return ::close(fd); }
using ::poll;
inline int new_tcp_socket() { return ::socket(AF_INET, SOCK_STREAM, 0); }
inline void set_timeouts(int fd, int seconds) {
  timeval tv{seconds, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}
#endif

/** Connects to the server on 127.0.0.1, from `source` (another loopback address) when given. */
inline int connect_local(std::uint16_t port, const std::string& source = "") {
  int fd = new_tcp_socket();
  // Binding before connect makes the server see `source` as the client's address; a failed bind
  // closes the socket and reports -1 like a failed connect.
  if (!source.empty()) {
    sockaddr_in from{};
    from.sin_family = AF_INET;
    ::inet_pton(AF_INET, source.c_str(), &from.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
      close_socket(fd);
      return -1;
    }
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close_socket(fd);
    return -1;
  }
  // The 15 s time-outs bound each recv and send, so read_reply gives up after 15 s of silence
  // instead of hanging the test.
  set_timeouts(fd, 15);
  return fd;
}

inline void send_bytes(int fd, const std::string& bytes) {
  std::size_t sent = 0;
  // send may take only part of the buffer, so the loop resumes at `sent`; an error or a zero
  // return stops it and leaves the rest unsent.
  while (sent < bytes.size()) {
    ssize_t n = ::send(fd, bytes.data() + sent, static_cast<int>(bytes.size() - sent), MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

/** Reads until the server closes (or a reset / time-out ends it). */
inline HttpReply read_reply(int fd) {
  std::string all;
  char buf[65536];
  // Only a close (0), an error or the receive time-out ends the loop, so a server that keeps the
  // connection open delays the reply by up to 15 s.
  for (;;) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    all.append(buf, static_cast<std::size_t>(n));
  }
  // The socket is closed here; callers must not use fd afterwards.
  close_socket(fd);
  HttpReply r;
  auto end = all.find("\r\n\r\n");
  // Bytes without a blank line count as no answer, so answered stays false and status 0.
  if (all.empty() || end == std::string::npos) return r;
  r.answered = true;
  r.head = all.substr(0, end);
  r.body = all.substr(end + 4);
  // Takes the three characters after "HTTP/1.1 ": "HTTP/1.1 503 Service Unavailable" gives 503.
  if (r.head.rfind("HTTP/1.1 ", 0) == 0) r.status = std::stoi(r.head.substr(9, 3));
  return r;
}

inline HttpReply raw_request(std::uint16_t port, const std::string& bytes, const std::string& source = "") {
  int fd = connect_local(port, source);
  // A failed connect yields a default reply: answered false and status 0.
  if (fd < 0) return {};
  send_bytes(fd, bytes);
  return read_reply(fd);
}

inline HttpReply request(std::uint16_t port, const std::string& method, const std::string& target,
                         const std::string& body = "", const std::string& token = "") {
  std::string head = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  if (!token.empty()) head += "Authorization: Bearer " + token + "\r\n";
  // A POST always announces its length, even 0, so that the server does not wait for a body; a GET
  // without a body sends neither header.
  if (!body.empty() || method == "POST")
    head += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
  return raw_request(port, head + "\r\n" + body);
}

inline HttpReply post(std::uint16_t port, const std::string& target, const Json& body, const std::string& token = "") {
  return request(port, "POST", target, dump_compact(body), token);
}

/** A POST without token from another loopback address (127.0.0.2, ...), as from another device. */
inline HttpReply post_from(const std::string& source, std::uint16_t port, const std::string& target, const Json& body) {
  std::string text = dump_compact(body);
  return raw_request(port,
                     "POST " + target +
                         " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: " +
                         std::to_string(text.size()) + "\r\n\r\n" + text,
                     source);
}

/** A clock that only moves when the test says so. */
struct ManualClock {
  // Held through a shared_ptr so that closures from fn() keep the counter alive after the clock
  // itself is gone.
  std::shared_ptr<std::atomic<std::int64_t>> now = std::make_shared<std::atomic<std::int64_t>>(1'800'000'000'000);
  std::function<std::int64_t()> fn() const {
    auto p = now;
    return [p] { return p->load(); };
  }
  // Atomic, because the test advances it while server threads read it.
  void advance(std::int64_t ms) { now->fetch_add(ms); }
};

/** A folder removed with the fixture. */
struct TempDir {
  std::filesystem::path path;
  TempDir() {
    // The process id plus a per-process counter keeps names apart between parallel test processes
    // and between fixtures in one process.
    static std::atomic<int> counter{0};
    path = std::filesystem::temp_directory_path() /
           ("kovari-lan-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)));
    // Clears any folder left under the same name by an earlier run that reused this process id.
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~TempDir() {
    // The error_code overload keeps the destructor from throwing if removal fails.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

/**
 * A first port of `count` consecutive free ports, below the system's ephemeral
 * range so that ports it hands out elsewhere do not land in the middle.
 */
inline std::uint16_t free_port_range(unsigned count) {
  // Seeded from the process id and the time, so that test processes started together try different
  // bases.
  std::mt19937 rng(static_cast<unsigned>(::getpid()) * 7919u + static_cast<unsigned>(time(nullptr)));
  for (int attempt = 0; attempt < 200; ++attempt) {
    // Bases fall in [20000, 32000); a range of `count` ports ends at base + count - 1.
    unsigned base = 20000 + rng() % 12000;
    bool ok = true;
    for (unsigned p = base; p < base + count && ok; ++p)
      ok = static_cast<bool>(platform::net::listen_tcp_any(static_cast<std::uint16_t>(p)));
    if (ok) return static_cast<std::uint16_t>(base);
  }
  return 0;
}

inline std::string hex64(char c) { return std::string(64, c); }

inline Json lan_account(const std::string& id, const std::string& identifiant, const std::string& role,
                        bool actif = true) {
  return Json::object({{"id", id},
                       {"identifiant", identifiant},
                       {"nom_complet", "Nom " + identifiant},
                       {"role", role},
                       {"actif", actif},
                       {"sel_hex", std::string(32, '5')},
                       {"pin_hash_hex", hex64('1')},
                       {"mot_de_passe_hash_hex", hex64('2')},
                       {"premier_acces", false}});
}

// Three accounts, one per role, and one active invitation for c-op with an expiry of 0.
inline Json lan_snapshot() {
  return Json::object(
      {{"app_nom", "KOVARI Trelix"},
       {"app_version", "1.0.1"},
       {"identifiant_paquet", "com.kovari.trelix"},
       {"structure", {{"nomOrganisme", "Atelier Lumière"}}},
       {"comptes", Json::array({lan_account("c-gest", "gest", "gestionnaire"), lan_account("c-op", "oper", "operateur"),
                                lan_account("c-lect", "lect", "lecteur")})},
       {"invitations",
        Json::array({{{"code", "123456"}, {"collaborateur_id", "c-op"}, {"statut", "active"}, {"expire_le_ms", 0}}})},
       {"tables",
        {{"fiches_reparations", Json::array({{{"id", "r1"},
                                              {"appareil", "TV"},
                                              {"version_enregistrement", 5},
                                              {"cree_le", "2026-01-01T00:00:00.000Z"}}})}}},
       {"tombstones", Json::array()}});
}

inline Json login_body(const std::string& identifiant) {
  return {{"identifiant", identifiant},
          {"pin_hash_hex", hex64('1')},
          {"mot_de_passe_hash_hex", hex64('2')},
          {"device_label", "Téléphone / Tablette Android"}};
}

}  // namespace kovari::lan::testing
