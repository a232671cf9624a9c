// The real calls of a durable write on Linux.
#include <fcntl.h>
#include <unistd.h>

#include "core/commands/durable_file.hpp"

namespace kovari {

const FileCalls& system_file_calls() {
  // Built once, on the first call, and shared by every caller. The seven entries follow FileCalls'
  // member order: create a new file, write, fsync, close, rename, unlink, open a directory.
  static const FileCalls calls{
      [](const std::filesystem::path& path, unsigned mode) {
        // O_EXCL fails if the file already exists, so an existing file is never written over.
        // O_CLOEXEC keeps the descriptor out of spawned programs.
        return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
      },
      [](int fd, const void* data, std::size_t size) -> long { return ::write(fd, data, size); },
      [](int fd) { return ::fsync(fd); },
      [](int fd) { return ::close(fd); },
      [](const std::filesystem::path& from, const std::filesystem::path& to) {
        // Within one filesystem, rename replaces `to` in a single step, so a reader sees either
        // the old file or the new one.
        return ::rename(from.c_str(), to.c_str());
      },
      [](const std::filesystem::path& path) { return ::unlink(path.c_str()); },
      [](const std::filesystem::path& path) { return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); },
  };
  return calls;
}

}  // namespace kovari
