// One program per data folder on Linux: flock(2) on "instance.lock" in the folder,
// held by an open descriptor for the life of the process (the kernel drops it when
// the process dies, so a killed program never blocks the next start), and a Unix
// socket "instance.sock" beside it through which a later start asks for the window.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>
#include <utility>

#include "platform/single_instance.hpp"

namespace kovari::platform {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kLockName = "instance.lock";
constexpr const char* kSocketName = "instance.sock";
constexpr const char* kRequest = "present";
constexpr const char* kAnswer = "ok\n";
constexpr std::size_t kMaxMessage = 512;
// A later start waits this long for the running program (which answers from its
// own thread at once, window or not) before it says that it cannot reach it.
constexpr auto kHandOverBudget = std::chrono::milliseconds(1500);

std::string error_text(int err) {
  char buf[256];
  return strerror_r(err, buf, sizeof buf);
}

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) {
      reset();
      fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// The socket's address. A path too long for sun_path is reached through the
// folder's descriptor under /proc/self/fd, which names the same file.
struct SocketAddress {
  sockaddr_un addr{};
  Fd folder;  // kept open while the address is used
};

std::optional<SocketAddress> socket_address(const fs::path& folder) {
  SocketAddress out;
  out.addr.sun_family = AF_UNIX;
  std::string path = (folder / kSocketName).string();
  if (path.size() >= sizeof out.addr.sun_path) {
    out.folder = Fd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!out.folder.valid()) return std::nullopt;
    path = "/proc/self/fd/" + std::to_string(out.folder.get()) + "/" + kSocketName;
    if (path.size() >= sizeof out.addr.sun_path) return std::nullopt;
  }
  std::memcpy(out.addr.sun_path, path.c_str(), path.size() + 1);
  return out;
}

bool wait_for(int fd, short events, Clock::time_point deadline) {
  while (true) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left < 0) return false;
    pollfd p{fd, events, 0};
    int n = ::poll(&p, 1, static_cast<int>(left));
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return false;
  }
}

// Reads one line (without its "\n") of at most kMaxMessage bytes by `deadline`.
std::optional<std::string> read_line(int fd, Clock::time_point deadline) {
  std::string line;
  char buf[128];
  while (line.size() <= kMaxMessage) {
    if (!wait_for(fd, POLLIN, deadline)) return std::nullopt;
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    line.append(buf, static_cast<std::size_t>(n));
    if (auto end = line.find('\n'); end != std::string::npos) return line.substr(0, end);
  }
  return std::nullopt;
}

bool write_all(int fd, std::string_view bytes, Clock::time_point deadline) {
  while (!bytes.empty()) {
    if (!wait_for(fd, POLLOUT, deadline)) return false;
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// A desktop activation token is short printable ASCII; anything else is dropped.
std::string printable_token(std::string token) {
  if (token.size() > 256) return {};
  for (unsigned char c : token)
    if (c <= 0x20 || c >= 0x7f) return {};
  return token;
}

// The desktop's token for this start, passed on so that the window manager lets
// the running program take the focus.
std::string own_activation_token() {
  for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
    const char* v = std::getenv(name);
    if (v && *v) return printable_token(v);
  }
  return {};
}

class PosixInstance final : public InstanceGuard {
 public:
  PosixInstance(Fd lock, fs::path folder, ActivateRequest on_activate)
      : lock_(std::move(lock)), folder_(std::move(folder)), on_activate_(std::move(on_activate)) {}

  ~PosixInstance() override {
    if (listener_.valid()) {
      char stop = 1;
      (void)!::write(wake_write_.get(), &stop, 1);
      if (thread_.joinable()) thread_.join();
      // Still ours: the lock is released only below.
      ::unlink((folder_ / kSocketName).c_str());
    }
  }

  // Listens beside the lock. Without a listener the program still runs; later
  // starts then say that they cannot reach it.
  void listen() {
    auto address = socket_address(folder_);
    if (!address) return;
    // Only the holder of the lock gets here: a socket file left by a killed
    // program is removed, never one in use.
    ::unlink(address->addr.sun_path);
    Fd sock(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!sock.valid()) return;
    if (::bind(sock.get(), reinterpret_cast<const sockaddr*>(&address->addr), sizeof address->addr) != 0) return;
    ::chmod(address->addr.sun_path, 0600);
    int pipe_fds[2];
    if (::listen(sock.get(), 8) != 0 || ::pipe2(pipe_fds, O_CLOEXEC) != 0) return;
    wake_read_ = Fd(pipe_fds[0]);
    wake_write_ = Fd(pipe_fds[1]);
    listener_ = std::move(sock);
    thread_ = std::thread([this] { serve(); });
  }

 private:
  void serve() {
    while (true) {
      pollfd p[2] = {{listener_.get(), POLLIN, 0}, {wake_read_.get(), POLLIN, 0}};
      if (::poll(p, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (p[1].revents) return;
      if (!(p[0].revents & POLLIN)) continue;
      Fd conn(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (!conn.valid()) continue;
      answer(conn.get());
    }
  }

  void answer(int fd) {
    // Only the same user may ask for the window.
    ucred peer{};
    socklen_t len = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0 || peer.uid != ::geteuid()) return;
    auto deadline = Clock::now() + std::chrono::seconds(1);
    auto line = read_line(fd, deadline);
    if (!line) return;
    const std::string with_token = std::string(kRequest) + " ";
    std::string token;
    if (line->rfind(with_token, 0) == 0)
      token = printable_token(line->substr(with_token.size()));
    else if (*line != kRequest)
      return;
    write_all(fd, kAnswer, deadline);
    try {
      on_activate_(token);
    } catch (...) {
      // The window's side reports nothing back; a failure here must not end the listener.
    }
  }

  Fd lock_;
  fs::path folder_;
  ActivateRequest on_activate_;
  Fd listener_;
  Fd wake_read_;
  Fd wake_write_;
  std::thread thread_;
};

// Asks the holder of the folder for its window: true once it has answered.
bool hand_over(const fs::path& folder) {
  auto address = socket_address(folder);
  if (!address) return false;
  std::string request = std::string(kRequest);
  if (auto token = own_activation_token(); !token.empty()) request += " " + token;
  request += "\n";
  auto deadline = Clock::now() + kHandOverBudget;
  // The holder binds its socket just after taking the lock: a start that comes in
  // between finds no socket (or a stale one) for a moment, and tries again.
  while (Clock::now() < deadline) {
    Fd sock(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!sock.valid()) return false;
    if (::connect(sock.get(), reinterpret_cast<const sockaddr*>(&address->addr), sizeof address->addr) == 0) {
      if (!write_all(sock.get(), request, deadline)) return false;
      auto reply = read_line(sock.get(), deadline);
      return reply && *reply + "\n" == kAnswer;
    }
    if (errno != ENOENT && errno != ECONNREFUSED && errno != EAGAIN && errno != EINTR) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return false;
}

}  // namespace

InstanceClaim claim_single_instance(const fs::path& data_folder, ActivateRequest on_activate) {
  InstanceClaim claim;
  std::error_code ec;
  fs::create_directories(data_folder, ec);
  if (ec) {
    claim.error = "Impossible de créer le dossier de données « " + data_folder.string() + " » : " + ec.message();
    return claim;
  }
  const fs::path lock_path = data_folder / kLockName;
  Fd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!lock.valid()) {
    claim.error = "Impossible d'ouvrir le verrou « " + lock_path.string() + " » : " + error_text(errno);
    return claim;
  }
  int rc;
  do rc = ::flock(lock.get(), LOCK_EX | LOCK_NB);
  while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    if (errno != EWOULDBLOCK) {
      claim.error =
          "Impossible de verrouiller le dossier de données « " + data_folder.string() + " » : " + error_text(errno);
      return claim;
    }
    if (hand_over(data_folder)) {
      claim.outcome = InstanceClaim::Outcome::handed_over;
      return claim;
    }
    claim.error =
        "KOVARI Trelix est déjà ouvert pour cet utilisateur, mais la fenêtre ouverte ne répond pas. "
        "Fermez-la (ou attendez qu'elle réponde), puis relancez KOVARI Trelix.";
    return claim;
  }
  // For whoever looks at the folder: which process holds it.
  std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(lock.get(), 0) == 0) (void)!::pwrite(lock.get(), pid.data(), pid.size(), 0);

  auto instance = std::make_unique<PosixInstance>(std::move(lock), data_folder, std::move(on_activate));
  instance->listen();
  claim.outcome = InstanceClaim::Outcome::first;
  claim.guard = std::move(instance);
  return claim;
}

}  // namespace kovari::platform
