// Operating-system services of the host on Windows.
#include <windows.h>
#include <knownfolders.h>
#include <objbase.h>
#include <process.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstdlib>

#include "platform/platform.hpp"
#include "platform/windows/known_folder.hpp"
#include "platform/windows/win_text.hpp"

namespace kovari::platform {

std::optional<std::filesystem::path> windows::known_folder(REFKNOWNFOLDERID id) {
  PWSTR raw = nullptr;
  std::optional<std::filesystem::path> out;
  if (SUCCEEDED(::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &raw)) && raw && *raw)
    out = std::filesystem::path(raw);
  ::CoTaskMemFree(raw);
  return out;
}

namespace {

// The file or link goes to its default handler as one argument: no command
// interpreter parses it, so "&" or "|" in it cannot start anything else.
Result<void> shell_open(const std::wstring& target) {
  auto rc =
      reinterpret_cast<INT_PTR>(::ShellExecuteW(nullptr, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (rc > 32) return {};
  return Error{windows::system_message(::GetLastError())};
}

}  // namespace

HostEnvironment system_environment() {
  HostEnvironment env;
  env.getenv = [](const char* name) -> std::optional<std::string> {
    const wchar_t* v = ::_wgetenv(windows::wide(name).c_str());
    if (!v) return std::nullopt;
    return windows::utf8(v);
  };
  std::error_code ec;
  env.temp_dir = std::filesystem::temp_directory_path(ec);
  env.open_file = [](const std::filesystem::path& file) { return shell_open(file.wstring()); };
  env.open_uri = [](const std::string& uri) { return shell_open(windows::wide(uri)); };
  env.documents_folder = [] { return windows::known_folder(FOLDERID_Documents); };
  env.local_data_folder = [] { return windows::known_folder(FOLDERID_LocalAppData); };
  return env;
}

bool run_on_thread_with_stack(std::size_t stack_bytes, void (*task)(void*), void* argument) {
  struct Call {
    void (*task)(void*);
    void* argument;
  } call{task, argument};
  uintptr_t h = ::_beginthreadex(
      nullptr, static_cast<unsigned>(stack_bytes),
      [](void* p) -> unsigned {
        auto* c = static_cast<Call*>(p);
        try {
          c->task(c->argument);
        } catch (...) {
          // Nothing may leave a thread's entry point; the task reports its own failures.
        }
        return 0;
      },
      &call, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (h == 0) return false;
  ::WaitForSingleObject(reinterpret_cast<HANDLE>(h), INFINITE);
  ::CloseHandle(reinterpret_cast<HANDLE>(h));
  return true;
}

}  // namespace kovari::platform
