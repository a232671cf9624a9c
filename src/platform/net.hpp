#pragma once
// The few network and randomness services the LAN server needs from the operating
// system: TCP listening and connected sockets, the UDP route probe used to find the
// local address, and the kernel's secure random source. One implementation per OS.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace kovari::platform::net {

/** Owns one socket handle; closed when destroyed. */
class Socket {
 public:
  Socket() = default;
  explicit Socket(int fd) : fd_(fd) {}
  Socket(Socket&& other) noexcept : fd_(other.release()) {}
  Socket& operator=(Socket&& other) noexcept;
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket() { close(); }

  bool valid() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void close();

 private:
  int fd_ = -1;
};

/** Outcome of a socket call: a value, or the system's error text. */
template <class T>
struct NetResult {
  std::optional<T> value;
  std::string error;
  explicit operator bool() const { return value.has_value(); }
};

/** A TCP socket listening on every IPv4 interface (0.0.0.0) at `port` (0 = chosen by the system). */
NetResult<Socket> listen_tcp_any(std::uint16_t port, int backlog = 128);
/** A TCP socket listening on the loopback address 127.0.0.1 only, at `port`. */
NetResult<Socket> listen_tcp_loopback(std::uint16_t port, int backlog = 64);
/** The port a bound socket ended up on. */
NetResult<std::uint16_t> local_port(const Socket& socket);
/** Blocking or non-blocking mode; empty text on success, else the system's error text. */
std::string set_blocking(const Socket& socket, bool blocking);
std::string set_blocking(int fd, bool blocking);

/** Waits until the socket is readable (a pending connection or data): true, or false on time-out/error. */
bool wait_readable(int fd, std::chrono::milliseconds timeout);

enum class AcceptStatus { accepted, none_pending, failed };
struct Accepted {
  AcceptStatus status = AcceptStatus::failed;
  Socket connection;  // blocking, whatever the listening socket is
  std::string peer;   // the peer's address in text ("192.168.1.20"); empty when unknown
};
/**
 * Takes one connection; on a blocking listening socket, waits for it. A wait ends
 * with `failed` once another thread has shut the listening socket down
 * (`shutdown_both`), and with `none_pending` when a signal or an aborted connection
 * interrupts it.
 */
Accepted accept_connection(int listener);

using Deadline = std::chrono::steady_clock::time_point;

/** Called whenever a read or a write finds the socket not ready, before it waits. */
using BeforeWait = std::function<void()>;

/**
 * One read of at most `buffer.size()` bytes: the count, 0 at end of stream, -1 on
 * error or when no byte has come by `deadline`.
 */
long receive_some(const Socket& socket, std::span<char> buffer, Deadline deadline, const BeforeWait& before_wait = {});
/**
 * Writes everything (without raising SIGPIPE); false when a write fails, when one
 * waits longer than `per_write`, or when the whole runs past `deadline`. For a
 * connection that ends after it: the last part may wait in the socket until it is
 * shut down or closed, which sends it together with the end of the stream.
 */
bool send_all(const Socket& socket, std::span<const char> bytes, Deadline deadline, std::chrono::milliseconds per_write,
              const BeforeWait& before_wait = {});
/**
 * Ends our side of the connection and reads what the peer still sends, for at most
 * `linger` and `max_bytes`, so that closing does not reset the connection under an
 * answer the peer has not read yet. The owner closes the socket afterwards.
 */
void linger_after_answer(const Socket& socket, std::chrono::milliseconds linger, std::size_t max_bytes);
/** True when the peer has sent bytes that nobody has read yet (never waits). */
bool unread_input(const Socket& socket);
/**
 * Ends the connection both ways at once; a thread blocked reading or writing it
 * returns. On a listening socket, the threads waiting in `accept_connection` return.
 */
void shutdown_both(int fd);
/**
 * Answers without waiting: reads what has arrived, writes what the socket takes at
 * once (a short answer always fits), and closes.
 */
void answer_at_once(Socket& socket, std::span<const char> bytes);

/** Raises the soft limit of open files to the hard limit; the soft limit in force afterwards. */
std::uint64_t raise_open_file_limit();

/**
 * The local IPv4 address that the system would use to reach `probe` ("a.b.c.d:port"):
 * a UDP socket is "connected" (nothing is sent) and its local address read back.
 */
std::optional<std::string> route_local_address(const std::string& probe);

/** A thread with a stack of a chosen size, joined when destroyed. */
class Thread {
 public:
  Thread() = default;
  /** Starts `task`, which must not throw; nothing when the system refuses the thread. */
  static std::optional<Thread> start(std::size_t stack_bytes, std::function<void()> task);
  Thread(Thread&& other) noexcept : handle_(other.handle_), joinable_(other.joinable_) { other.joinable_ = false; }
  Thread& operator=(Thread&& other) noexcept;
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  ~Thread() { join(); }
  void join();

 private:
  std::uintptr_t handle_ = 0;
  bool joinable_ = false;
};

/** Fills `out` from the kernel's secure random source; false if it cannot. */
bool secure_random(std::span<std::uint8_t> out);

}  // namespace kovari::platform::net
