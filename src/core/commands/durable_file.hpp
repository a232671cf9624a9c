#pragma once
// Writing a whole file so that it is either the old one or the new one, even after a
// crash or a power cut: a short private name beside it, synced, closed, renamed over
// the target, and the folder synced so that the rename itself is on disk.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string_view>

#include "core/result.hpp"

namespace kovari {

/**
 * The system calls of a durable write, one by one, so that a test can make any of
 * them fail (-1 and errno). Descriptors are the C library's; the real calls are the
 * platform's (`system_file_calls`).
 */
struct FileCalls {
  /**
   * Creates `path` for writing with the permissions `mode` (POSIX bits before the
   * umask; on Windows the folder's own access rules apply); fails with EEXIST when the
   * name is taken.
   */
  std::function<int(const std::filesystem::path& path, unsigned mode)> create_new;
  std::function<long(int fd, const void* data, std::size_t size)> write;
  /** Puts the file's data (or a folder's entries) on the disk; EINVAL where that cannot be done. */
  std::function<int(int fd)> fsync;
  std::function<int(int fd)> close;
  /** Gives `from` the name `to`, replacing a file of that name, in one step. */
  std::function<int(const std::filesystem::path& from, const std::filesystem::path& to)> rename;
  std::function<int(const std::filesystem::path& path)> unlink;
  /** Opens a folder so that its entries can be synced. */
  std::function<int(const std::filesystem::path& path)> open_folder;
};

/** The real calls. */
const FileCalls& system_file_calls();

/**
 * Replaces `target` with `bytes`. On failure the target is untouched (unless only the
 * final folder sync failed), no temporary file is left, and the error is the system's text.
 * `mode` is the new file's permissions (before the umask).
 */
Result<void> write_file_durably(const std::filesystem::path& target, std::string_view bytes,
                                const FileCalls& calls = system_file_calls(), unsigned mode = 0666);

}  // namespace kovari
