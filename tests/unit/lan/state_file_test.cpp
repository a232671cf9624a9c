#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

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
  EXPECT_EQ(state_data_root(env_of({{"XDG_DATA_HOME", "/d"}, {"HOME", "/h"}})), fs::path("/d"));
  EXPECT_EQ(state_data_root(env_of({{"HOME", "/h"}})), fs::path("/h/.local/share"));
  EXPECT_EQ(state_data_root(env_of({{"XDG_DATA_HOME", "relative"}, {"HOME", "/h"}})), fs::path("/h/.local/share"));
  EXPECT_FALSE(state_data_root(env_of({})));
  EXPECT_FALSE(state_data_root(env_of({{"XDG_DATA_HOME", ""}, {"HOME", ""}})));

  EXPECT_EQ(state_file_path(fs::path("/d"), "com.kovari.trelix"), fs::path("/d/KOVARI/com.kovari.trelix/wifi_state.json"));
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
  EXPECT_EQ(read_state_file(file)->dump(), R"({"applied_op_uuids":["x"],"revision":42,"sessions":[]})");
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
