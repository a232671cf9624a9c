#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "core/lan/state_file.hpp"

namespace fs = std::filesystem;
using namespace kovari;
using namespace kovari::lan;

namespace {
HostEnvironment env_of(std::map<std::string, std::string> vars) {
  HostEnvironment env;
  env.getenv = [vars](const char* n) -> std::optional<std::string> {
    auto it = vars.find(n);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
  env.temp_dir = "/tmp/shared-tmp";
  return env;
}
}  // namespace

TEST(LanStateFile, LivesUnderTheLocalDataFolderOrNowhere) {
  // Absolute paths of this system ("/d" here, "C:\\d" on Windows).
  const fs::path d = fs::current_path().root_path() / "d", h = fs::current_path().root_path() / "h";
  EXPECT_EQ(state_data_root(env_of({{"XDG_DATA_HOME", d.string()}, {"HOME", h.string()}})), d);
  EXPECT_EQ(state_data_root(env_of({{"HOME", h.string()}})), h / ".local" / "share");
  EXPECT_EQ(state_data_root(env_of({{"XDG_DATA_HOME", "relative"}, {"HOME", h.string()}})), h / ".local" / "share");
  EXPECT_FALSE(state_data_root(env_of({})));
  EXPECT_FALSE(state_data_root(env_of({{"XDG_DATA_HOME", ""}, {"HOME", ""}})));

  EXPECT_EQ(state_file_path(fs::path("/d"), "com.kovari.trelix"),
            fs::path("/d/KOVARI/com.kovari.trelix/wifi_state.json"));
  EXPECT_EQ(state_file_path(fs::path("/d"), "../../etc"), fs::path("/d/KOVARI/_.._etc/wifi_state.json"));
  EXPECT_EQ(state_file_path(fs::path("/d"), ".."), fs::path("/d/KOVARI/com.kovari.app/wifi_state.json"));
  EXPECT_EQ(state_file_path(fs::path("/d"), ""), fs::path("/d/KOVARI/com.kovari.app/wifi_state.json"));
  EXPECT_FALSE(state_file_path(std::nullopt, "com.kovari.trelix"));
}

TEST(LanStateFile, WritesReadsAndToleratesBadFiles) {
  fs::path root = fs::temp_directory_path() / ("kovari-statefile-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::path file = root / "a" / "b" / "wifi_state.json";
  WifiState state;
  state.revision = 42;
  state.applied_op_uuids = {"x"};
  ASSERT_TRUE(write_state_file(file, state));
  EXPECT_EQ(read_state_file(file)->dump(),
            R"({"applied_op_uuids":["x"],"comptes_jeton":0,"comptes_maj":null,"invitations_jeton":0,)"
            R"("invitations_maj":null,"revision":42,"sessions":[],"unconfirmed_mutations":[]})");
  state.revision = 43;
  ASSERT_TRUE(write_state_file(file, state));  // replaces
  EXPECT_EQ((*read_state_file(file))["revision"], 43);

  std::ofstream(file, std::ios::trunc) << "{not json";
  EXPECT_FALSE(read_state_file(file));
  EXPECT_FALSE(read_state_file(root / "missing.json"));
  // A folder where the file should be: the write fails quietly.
  fs::path blocked = root / "blocked";
  fs::create_directories(blocked / "wifi_state.json");
  EXPECT_FALSE(write_state_file(blocked / "wifi_state.json", state));
  fs::remove_all(root);
}

namespace {
/** Thrown by a system call to stand for the process dying at that point. */
struct Killed {};
}  // namespace

TEST(LanStateFile, ASaveCutShortAtAnyStepLeavesTheOldFileOrTheNewOne) {
  fs::path root = fs::temp_directory_path() / ("kovari-statefile-cut-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::path file = root / "KOVARI" / "app" / "wifi_state.json";
  WifiState state;
  state.applied_op_uuids = {"old"};
  const std::string old_text = state_file_content(state).text();
  state.applied_op_uuids.push_back("new");
  state.mutation_queue.push_back(
      std::make_shared<QueuedChange>(QueuedChange{Json::object({{"op_uuid", "new"}}), R"({"op_uuid":"new"})"}));
  const std::string new_text = state_file_content(state).text();

  // Every system call of one save, in order, each one the point where the process dies;
  // a write dies half-way through its bytes.
  const FileCalls& real = system_file_calls();
  int steps = 0;
  bool finished = false;
  for (int cut = 0; !finished; ++cut) {
    fs::remove_all(root);
    ASSERT_TRUE(write_state_file(file, old_text));
    int call = 0;
    auto step = [&] {
      if (call++ == cut) throw Killed{};
    };
    // What the dying process holds open; the system closes it when the process dies.
    std::set<int> open;
    auto opened = [&](int fd) {
      if (fd >= 0) open.insert(fd);
      return fd;
    };
    FileCalls dying{
        [&](const fs::path& path, unsigned mode) {
          step();
          return opened(real.create_new(path, mode));
        },
        [&](int fd, const void* data, std::size_t size) -> long {
          if (call == cut && size > 1) {
            real.write(fd, data, size / 2);
            throw Killed{};
          }
          step();
          return real.write(fd, data, size);
        },
        [&](int fd) {
          step();
          return real.fsync(fd);
        },
        [&](int fd) {
          step();
          open.erase(fd);
          return real.close(fd);
        },
        [&](const fs::path& from, const fs::path& to) {
          step();
          return real.rename(from, to);
        },
        [&](const fs::path& path) {
          step();
          return real.unlink(path);
        },
        [&](const fs::path& path) {
          step();
          return opened(real.open_folder(path));
        },
    };
    try {
      EXPECT_TRUE(write_state_file(file, new_text, dying));
      finished = true;
    } catch (const Killed&) {
      ++steps;
      for (int fd : open) real.close(fd);
    }
    std::string on_disk;
    {
      // Closed before the next save: Windows does not replace a file that is open.
      std::ifstream in(file, std::ios::binary);
      on_disk.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    EXPECT_TRUE(on_disk == old_text || on_disk == new_text) << "cut before call " << cut << ": " << on_disk;
    if (!finished) {
      // The next start reads a whole file, and the next save still works beside the leftovers.
      EXPECT_TRUE(read_state_file(file)) << cut;
      ASSERT_TRUE(write_state_file(file, new_text));
      EXPECT_EQ((*read_state_file(file))["unconfirmed_mutations"][0]["op_uuid"], "new");
    }
    ASSERT_LT(cut, 50);
  }
  // open, write, fsync, close, rename, open folder, fsync folder, close folder.
  EXPECT_GE(steps, 8);
  fs::remove_all(root);
}

TEST(LanStateFile, ASaveCoveredByANewerOneTellsWhetherThatOneReachedTheDisk) {
  // Two saves taken before either is written: the newest is written once, and the
  // caller of the older one learns what became of it (its answer depends on it).
  for (bool on_disk : {false, true}) {
    int writes = 0;
    StateFileWriter writer([&](const fs::path&, std::string_view) {
      ++writes;
      return on_disk;
    });
    const fs::path file = "wifi_state.json";
    WifiState state;
    std::uint64_t older = writer.take(file, state);
    std::uint64_t newer = writer.take(file, state);
    EXPECT_EQ(writer.flush(newer), on_disk);
    EXPECT_EQ(writer.flush(older), on_disk) << "a save that did not reach the disk is reported as saved";
    EXPECT_EQ(writes, 1);
  }
}
