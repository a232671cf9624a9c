// The real calls of a durable write on Windows: UTF-16 paths, the data flushed with
// FlushFileBuffers, the new file given the target's name by MoveFileExW, replacing
// and writing through. Names that Windows keeps for devices (CON, NUL, COM1…) are
// refused: opening "CON.pdf" would reach the console, not a file.
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <algorithm>
#include <cwctype>
#include <string>

#include "core/commands/durable_file.hpp"
#include "platform/windows/win_text.hpp"

namespace kovari {

namespace {

namespace fs = std::filesystem;

int fail(DWORD code) {
  errno = platform::windows::errno_from_win32(code);
  return -1;
}

// "CON", "aux.txt", "Com1.tar.gz", "nul " …: the part before the first dot, without
// trailing spaces, compared without case.
bool reserved_device_name(const std::wstring& name) {
  std::wstring stem = name.substr(0, name.find(L'.'));
  while (!stem.empty() && stem.back() == L' ') stem.pop_back();
  for (auto& c : stem) c = static_cast<wchar_t>(std::towupper(c));
  if (stem == L"CON" || stem == L"PRN" || stem == L"AUX" || stem == L"NUL" || stem == L"CONIN$" || stem == L"CONOUT$")
    return true;
  if (stem.size() == 4 && (stem.rfind(L"COM", 0) == 0 || stem.rfind(L"LPT", 0) == 0)) {
    wchar_t d = stem[3];
    return (d >= L'1' && d <= L'9') || d == L'\u00B9' || d == L'\u00B2' || d == L'\u00B3';
  }
  return false;
}

bool any_reserved(const fs::path& path) {
  for (const auto& part : path.relative_path())
    if (reserved_device_name(part.wstring())) return true;
  return false;
}

// The path as the system reads it without the 260-character limit of MAX_PATH.
std::wstring long_path(const fs::path& path) {
  std::wstring p = path.wstring();
  for (auto& c : p)
    if (c == L'/') c = L'\\';
  if (!path.is_absolute() || p.rfind(L"\\\\", 0) == 0) return p;
  return L"\\\\?\\" + p;
}

// A name longer than file systems take (255 UTF-16 units), refused as such.
bool name_too_long(const fs::path& path) { return path.filename().wstring().size() > 255; }

int adopt(HANDLE h) {
  if (h == INVALID_HANDLE_VALUE) return fail(::GetLastError());
  int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_BINARY);
  if (fd < 0) {
    ::CloseHandle(h);
    errno = EMFILE;
  }
  return fd;
}

HANDLE os_handle(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

}  // namespace

const FileCalls& system_file_calls() {
  static const FileCalls calls{
      [](const fs::path& path, unsigned) -> int {
        if (any_reserved(path)) return errno = EINVAL, -1;
        if (name_too_long(path)) return errno = ENAMETOOLONG, -1;
        return adopt(::CreateFileW(long_path(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
      },
      [](int fd, const void* data, std::size_t size) -> long {
        DWORD written = 0;
        DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
        if (!::WriteFile(os_handle(fd), data, chunk, &written, nullptr)) return fail(::GetLastError());
        return static_cast<long>(written);
      },
      [](int fd) -> int {
        BY_HANDLE_FILE_INFORMATION info{};
        HANDLE h = os_handle(fd);
        // A folder's entries are made durable by MOVEFILE_WRITE_THROUGH; it cannot be flushed itself.
        if (::GetFileInformationByHandle(h, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
          return errno = EINVAL, -1;
        return ::FlushFileBuffers(h) ? 0 : fail(::GetLastError());
      },
      [](int fd) { return ::_close(fd); },
      [](const fs::path& from, const fs::path& to) -> int {
        if (any_reserved(to)) return errno = EINVAL, -1;
        if (name_too_long(to)) return errno = ENAMETOOLONG, -1;
        return ::MoveFileExW(long_path(from).c_str(), long_path(to).c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
                   ? 0
                   : fail(::GetLastError());
      },
      [](const fs::path& path) { return ::DeleteFileW(long_path(path).c_str()) ? 0 : fail(::GetLastError()); },
      [](const fs::path& path) -> int {
        return adopt(::CreateFileW(long_path(path).c_str(), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS, nullptr));
      },
  };
  return calls;
}

}  // namespace kovari
