// Microsoft Edge in application mode (present on every Windows 10 and 11, the same
// engine as WebView2); Google Chrome when Edge cannot be found.
#include <windows.h>
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

#include <optional>
#include <vector>

#include "platform/app_browser.hpp"
#include "platform/windows/known_folder.hpp"
#include "platform/windows/win_text.hpp"

namespace kovari::platform {

namespace fs = std::filesystem;

namespace {

// Reads the default value of the program's App Paths key under `root`. It gives nothing when the
// value is missing, does not fit the buffer, or names no existing file.
std::optional<fs::path> app_path(HKEY root, const wchar_t* exe) {
  std::wstring key = std::wstring(L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\") + exe;
  wchar_t value[MAX_PATH * 2];
  DWORD size = sizeof value;
  if (::RegGetValueW(root, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
    return std::nullopt;
  std::wstring path(value);
  // Installers may store the path in quotes, e.g. "C:\x\msedge.exe" becomes C:\x\msedge.exe. A
  // quote on only one end is kept.
  if (path.size() >= 2 && path.front() == L'"' && path.back() == L'"') path = path.substr(1, path.size() - 2);
  std::error_code ec;
  if (path.empty() || !fs::is_regular_file(path, ec)) return std::nullopt;
  return fs::path(path);
}

// The registry's App Paths first (where installers record the program), then the
// usual install folders.
std::optional<fs::path> find_browser() {
  struct Browser {
    const wchar_t* exe;
    const wchar_t* folder;
  } browsers[] = {{L"msedge.exe", L"Microsoft\\Edge\\Application"}, {L"chrome.exe", L"Google\\Chrome\\Application"}};
  // Edge is searched for fully, in both registry roots and then all three folders, before Chrome
  // is tried at all.
  for (const auto& b : browsers) {
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE})
      if (auto p = app_path(root, b.exe)) return p;
    for (REFKNOWNFOLDERID id : {FOLDERID_ProgramFilesX86, FOLDERID_ProgramFilesX64, FOLDERID_LocalAppData}) {
      auto base = windows::known_folder(id);
      if (!base) continue;
      fs::path candidate = *base / b.folder / b.exe;
      std::error_code ec;
      if (fs::is_regular_file(candidate, ec)) return candidate;
    }
  }
  return std::nullopt;
}

// One argument as CommandLineToArgvW reads it back.
std::wstring quoted(const std::wstring& arg) {
  // A nonempty argument without space, tab or quote goes as it is. An empty one becomes "" so that
  // it still counts as an argument.
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes matter only before a quote: there they are doubled and one more escapes the
    // quote, so a\"b becomes a\\\"b. Elsewhere they stay single.
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out.push_back(c);
  }
  // Trailing backslashes are doubled so the last one cannot escape the closing quote.
  out.append(backslashes * 2, L'\\');
  out.push_back(L'"');
  return out;
}

std::vector<std::wstring> arguments(const AppWindowOptions& o) {
  return {L"--app=" + windows::wide(o.url),
          L"--user-data-dir=" + o.profile_dir.wstring(),
          L"--window-size=" + std::to_wstring(o.width) + L"," + std::to_wstring(o.height),
          L"--no-first-run",
          L"--no-default-browser-check",
          L"--disable-sync",
          L"--disable-background-mode",
          L"--disable-features=msEdgeStartupBoost,msImplicitSignin,msEdgeSidebarV2"};
}

// Owns the browser's process handle. wait() blocks until that process ends, and destruction only
// closes the handle, leaving the process running.
class EdgeProcess final : public AppBrowser {
 public:
  explicit EdgeProcess(HANDLE process) : process_(process) {}
  ~EdgeProcess() override { ::CloseHandle(process_); }
  void wait() override { ::WaitForSingleObject(process_, INFINITE); }

 private:
  HANDLE process_;
};

// Finds the browser, builds its whole command line and starts it. The caller owns the returned
// process handle and must close it.
Result<HANDLE> start(const AppWindowOptions& options) {
  auto browser = find_browser();
  if (!browser)
    return Error{
        "Microsoft Edge est introuvable sur cet ordinateur. KOVARI Trelix s'affiche dans Microsoft Edge "
        "(ou Google Chrome) : installez Microsoft Edge depuis Windows Update, puis relancez KOVARI Trelix."};
  // The program path is quoted too, because the line is passed whole as the command line.
  std::wstring line = quoted(browser->wstring());
  for (const auto& a : arguments(options)) line += L" " + quoted(a);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // CreateProcessW may write into the command-line buffer, so it gets the string's own writable
  // data.
  if (!::CreateProcessW(browser->c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return Error{"Impossible de démarrer " + windows::utf8(browser->filename().wstring()) + " : " +
                 windows::system_message(::GetLastError())};
  ::CloseHandle(pi.hThread);
  // The thread handle is closed at once; only the process handle is needed for waiting.
  return pi.hProcess;
}

}  // namespace

Result<std::unique_ptr<AppBrowser>> open_app_window(const AppWindowOptions& options) {
  auto started = start(options);
  if (!started) return Error{started.error()};
  return std::unique_ptr<AppBrowser>(std::make_unique<EdgeProcess>(started.value()));
}

// Starts one more window and drops its handle at once: nothing waits on it, and a failure is
// silently ignored.
void reopen_app_window(const AppWindowOptions& options) {
  if (auto started = start(options)) ::CloseHandle(started.value());
}

// Has no owner window, so it can be shown before any window exists.
void show_error_box(const std::string& title, const std::string& message) {
  ::MessageBoxW(nullptr, windows::wide(message).c_str(), windows::wide(title).c_str(), MB_OK | MB_ICONERROR);
}

}  // namespace kovari::platform
