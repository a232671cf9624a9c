// One program per data folder on Windows: a named mutex (the system releases it when
// the process ends, however it ends) whose name is drawn from the folder, and a
// named pipe beside it through which a later start asks for the window. Both live in
// the session's own namespace ("Local\", and pipes refuse remote clients).
#include <windows.h>

#include <atomic>
#include <cstring>
#include <cwctype>
#include <thread>
#include <utility>

#include "platform/crypto.hpp"
#include "platform/single_instance.hpp"
#include "platform/windows/win_text.hpp"

namespace kovari::platform {

namespace fs = std::filesystem;

namespace {

constexpr const char* kRequest = "present";
constexpr const char* kAnswer = "ok\n";
constexpr DWORD kHandOverMs = 1500;

struct Handle {
  HANDLE h = nullptr;
  explicit Handle(HANDLE handle = nullptr) : h(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  Handle(Handle&& o) noexcept : h(std::exchange(o.h, nullptr)) {}
  Handle& operator=(Handle&& o) noexcept {
    if (this != &o) {
      reset();
      h = std::exchange(o.h, nullptr);
    }
    return *this;
  }
  ~Handle() { reset(); }
  void reset() {
    if (h) ::CloseHandle(h);
    h = nullptr;
  }
};

// The folder's path, folded to upper case (Windows paths ignore case), hashed: a
// name of fixed length without the path's characters.
std::wstring folder_key(const fs::path& folder) {
  std::wstring path = fs::absolute(folder).lexically_normal().wstring();
  for (auto& c : path) c = static_cast<wchar_t>(std::towupper(c));
  auto digest = sha256(windows::utf8(path));
  static constexpr wchar_t digits[] = L"0123456789abcdef";
  std::wstring key;
  for (std::size_t i = 0; i < 16; ++i) {
    key.push_back(digits[digest[i] >> 4]);
    key.push_back(digits[digest[i] & 15]);
  }
  return key;
}

std::wstring pipe_name(const std::wstring& key) { return L"\\\\.\\pipe\\KOVARI-Trelix-" + key; }

class WindowsInstance final : public InstanceGuard {
 public:
  WindowsInstance(Handle mutex, std::wstring pipe, ActivateRequest on_activate)
      : mutex_(std::move(mutex)), pipe_(std::move(pipe)), on_activate_(std::move(on_activate)) {
    thread_ = std::thread([this] { serve(); });
  }

  ~WindowsInstance() override {
    stopping_ = true;
    // The listener waits in ConnectNamedPipe: a connection of our own wakes it.
    Handle wake(::CreateFileW(pipe_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    if (thread_.joinable()) thread_.join();
  }

 private:
  void serve() {
    bool first = true;
    while (!stopping_) {
      DWORD flags = PIPE_ACCESS_DUPLEX | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0);
      Handle pipe(::CreateNamedPipeW(pipe_.c_str(), flags,
                                     PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                                     PIPE_UNLIMITED_INSTANCES, 512, 512, 0, nullptr));
      first = false;
      if (!pipe.h) return;  // later starts then say that they cannot reach us
      if (!::ConnectNamedPipe(pipe.h, nullptr) && ::GetLastError() != ERROR_PIPE_CONNECTED) continue;
      if (stopping_) return;
      answer(pipe.h);
      ::DisconnectNamedPipe(pipe.h);
    }
  }

  void answer(HANDLE pipe) {
    char buffer[512];
    DWORD read = 0;
    std::string line;
    while (line.find('\n') == std::string::npos && line.size() < sizeof buffer) {
      if (!::ReadFile(pipe, buffer, sizeof buffer, &read, nullptr) || read == 0) return;
      line.append(buffer, read);
    }
    line = line.substr(0, line.find('\n'));
    if (line != kRequest) return;
    DWORD written = 0;
    ::WriteFile(pipe, kAnswer, static_cast<DWORD>(std::strlen(kAnswer)), &written, nullptr);
    ::FlushFileBuffers(pipe);
    try {
      on_activate_({});
    } catch (...) {
      // A failure on the window's side must not end the listener.
    }
  }

  Handle mutex_;
  std::wstring pipe_;
  ActivateRequest on_activate_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

bool hand_over(const std::wstring& pipe) {
  const ULONGLONG deadline = ::GetTickCount64() + kHandOverMs;
  // The holder opens its pipe just after taking the mutex, and between two callers.
  Handle conn;
  while (!conn.h) {
    conn = Handle(::CreateFileW(pipe.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    if (conn.h) break;
    if (::GetTickCount64() >= deadline) return false;
    if (::GetLastError() == ERROR_PIPE_BUSY)
      ::WaitNamedPipeW(pipe.c_str(), static_cast<DWORD>(deadline - ::GetTickCount64()));
    else
      ::Sleep(25);
  }
  // The user started us: we may hand the foreground over to the running program.
  ::AllowSetForegroundWindow(ASFW_ANY);
  std::string request = std::string(kRequest) + "\n";
  DWORD written = 0;
  if (!::WriteFile(conn.h, request.data(), static_cast<DWORD>(request.size()), &written, nullptr)) return false;
  std::string reply;
  while (reply.size() < 8 && ::GetTickCount64() < deadline) {
    DWORD available = 0;
    if (!::PeekNamedPipe(conn.h, nullptr, 0, nullptr, &available, nullptr)) break;
    if (available == 0) {
      ::Sleep(10);
      continue;
    }
    char buffer[8];
    DWORD read = 0;
    if (!::ReadFile(conn.h, buffer, sizeof buffer, &read, nullptr) || read == 0) break;
    reply.append(buffer, read);
    if (reply.find('\n') != std::string::npos) break;
  }
  return reply == kAnswer;
}

}  // namespace

InstanceClaim claim_single_instance(const fs::path& data_folder, ActivateRequest on_activate) {
  InstanceClaim claim;
  std::error_code ec;
  fs::create_directories(data_folder, ec);
  if (ec) {
    claim.error = "Impossible de créer le dossier de données « " + windows::utf8(data_folder.wstring()) +
                  " » : " + windows::system_message(static_cast<unsigned long>(ec.value()));
    return claim;
  }
  const std::wstring key = folder_key(data_folder);
  Handle mutex(::CreateMutexW(nullptr, FALSE, (L"Local\\KOVARI-Trelix-" + key).c_str()));
  if (!mutex.h) {
    claim.error = "Impossible de verrouiller le dossier de données : " + windows::system_message(::GetLastError());
    return claim;
  }
  // Owning the mutex, not finding it, makes the holder: a mutex left by a program that
  // was killed comes back "abandoned", and is ours.
  const DWORD waited = ::WaitForSingleObject(mutex.h, 0);
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
    if (hand_over(pipe_name(key))) {
      claim.outcome = InstanceClaim::Outcome::handed_over;
      return claim;
    }
    claim.error =
        "KOVARI Trelix est déjà ouvert pour cet utilisateur, mais la fenêtre ouverte ne répond pas. "
        "Fermez-la (ou attendez qu'elle réponde), puis relancez KOVARI Trelix.";
    return claim;
  }
  claim.outcome = InstanceClaim::Outcome::first;
  claim.guard = std::make_unique<WindowsInstance>(std::move(mutex), pipe_name(key), std::move(on_activate));
  return claim;
}

}  // namespace kovari::platform
