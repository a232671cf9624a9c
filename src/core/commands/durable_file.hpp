#pragma once
// Writing a whole file so that it is either the old one or the new one, even after a
// crash or a power cut: a short private name beside it, synced, closed, renamed over
// the target, and the folder synced so that the rename itself is on disk.
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string_view>

#include "core/result.hpp"

namespace kovari {

/** The system calls of a durable write, one by one, so that a test can make any of them fail (-1 and errno). */
struct FileCalls {
  std::function<int(const char* path, int flags, mode_t mode)> open;
  std::function<ssize_t(int fd, const void* data, std::size_t size)> write;
  std::function<int(int fd)> fsync;
  std::function<int(int fd)> close;
  std::function<int(const char* from, const char* to)> rename;
  std::function<int(const char* path)> unlink;
};

/** The real calls. */
const FileCalls& system_file_calls();

/**
 * Replaces `target` with `bytes`. On failure the target is untouched (unless only the
 * final folder sync failed), no temporary file is left, and the error is the system's text.
 * `mode` is the new file's permissions (before the umask).
 */
Result<void> write_file_durably(const std::filesystem::path& target, std::string_view bytes,
                                const FileCalls& calls = system_file_calls(), mode_t mode = 0666);

}  // namespace kovari
