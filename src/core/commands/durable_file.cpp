#include "core/commands/durable_file.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

namespace kovari {

namespace fs = std::filesystem;

namespace {

Error system_error(int code) { return Error{std::strerror(code)}; }

// ".kovari-" + 8 hex digits + ".part": short enough beside a name of 255 bytes, as the
// temporary name never grows with the target's.
std::string temporary_name() {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  char name[32];
  std::snprintf(name, sizeof name, ".kovari-%08llx.part", static_cast<unsigned long long>(rng() & 0xffffffffULL));
  return name;
}

/** A call interrupted by a signal is made again. */
template <class Call>
auto retrying(Call&& call) {
  for (;;) {
    auto r = call();
    if (r != -1 || errno != EINTR) return r;
  }
}

}  // namespace

Result<void> write_file_durably(const fs::path& target, std::string_view bytes, const FileCalls& calls, unsigned mode) {
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  fs::path partial;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    partial = folder / temporary_name();
    fd = retrying([&] { return calls.create_new(partial, mode); });
    if (fd < 0 && errno != EEXIST) return system_error(errno);
  }
  if (fd < 0) return system_error(EEXIST);

  auto give_up = [&](int code, bool still_open) -> Result<void> {
    if (still_open) calls.close(fd);
    calls.unlink(partial);
    return system_error(code);
  };
  std::size_t written = 0;
  while (written < bytes.size()) {
    long n = retrying([&] { return calls.write(fd, bytes.data() + written, bytes.size() - written); });
    if (n < 0) return give_up(errno, true);
    if (n == 0) return give_up(EIO, true);
    written += static_cast<std::size_t>(n);
  }
  // On the disk before it takes the target's name: never an empty document after a power cut.
  if (calls.fsync(fd) != 0) return give_up(errno, true);
  // Some file systems report a failed write only here.
  if (calls.close(fd) != 0) return give_up(errno, false);
  if (calls.rename(partial, target) != 0) return give_up(errno, false);

  // The rename is a change of the folder: sync the folder too. File systems that
  // cannot sync a folder say so (EINVAL, ENOTSUP); that is not a failed write.
  int dir = retrying([&] { return calls.open_folder(folder); });
  if (dir < 0) return system_error(errno);
  int synced = calls.fsync(dir);
  int code = errno;
  calls.close(dir);
  if (synced != 0 && code != EINVAL && code != ENOTSUP && code != EOPNOTSUPP) return system_error(code);
  return {};
}

}  // namespace kovari
