/*
 * Works out per-user folders: a host-supplied folder function is tried first, then XDG variables
 * holding absolute paths, then folders under the home folder, and last the temporary folder where
 * a fallback exists. The Documents search also reads user-dirs.dirs from the configuration folder.
 */
#include "core/host_environment.hpp"

#include <fstream>

namespace kovari {

namespace fs = std::filesystem;

namespace {

// Reads XDG_DOCUMENTS_DIR from user-dirs.dirs ("$HOME/Documents" or an absolute path).
std::optional<fs::path> xdg_documents_from_file(const fs::path& config_dir, const std::string& home) {
  // A missing file leaves the stream failed, so the loop never runs and nothing is returned.
  std::ifstream in(config_dir / "user-dirs.dirs");
  std::string line;
  const std::string key = "XDG_DOCUMENTS_DIR=";
  while (std::getline(in, line)) {
    auto start = line.find_first_not_of(" \t");
    // Only the first line starting with the key counts: every path after this point returns.
    if (start == std::string::npos || line.compare(start, key.size(), key) != 0) continue;
    std::string value = line.substr(start + key.size());
    // Outer quotes come off, e.g. "$HOME/Documents" with home "/home/u" ends as
    // "/home/u/Documents".
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    // Only a leading $HOME is expanded; substr(5) drops its five characters.
    if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
    if (value.empty() || !fs::path(value).is_absolute()) return std::nullopt;
    // "$HOME/" alone means the user disabled the folder: use ~/Documents then.
    auto without_slash = [](std::string s) {
      while (s.size() > 1 && s.back() == '/') s.pop_back();
      return s;
    };
    // Trailing slashes are trimmed on both sides, so "/home/u/" equals "/home/u".
    if (without_slash(value) == without_slash(home)) return std::nullopt;
    return fs::path(value);
  }
  return std::nullopt;
}

}  // namespace

std::optional<fs::path> absolute_path_variable(const HostEnvironment& env, const char* name) {
  if (!env.getenv) return std::nullopt;
  auto v = env.getenv(name);
  if (!v || v->empty()) return std::nullopt;
  fs::path path(*v);
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

fs::path documents_base_dir(const HostEnvironment& env) {
  if (env.documents_folder)
    if (auto known = env.documents_folder()) return *known;
  if (auto home = absolute_path_variable(env, "HOME")) {
    // An absolute $XDG_DOCUMENTS_DIR wins over the file.
    if (auto direct = absolute_path_variable(env, "XDG_DOCUMENTS_DIR")) return *direct;
    fs::path config = absolute_path_variable(env, "XDG_CONFIG_HOME").value_or(*home / ".config");
    if (auto from_file = xdg_documents_from_file(config, home->string())) return *from_file;
    return *home / "Documents";
  }
  // Without a home folder, the data folder itself receives documents, with no Documents folder
  // inside it.
  if (auto data = absolute_path_variable(env, "XDG_DATA_HOME")) return *data;
  return env.temp_dir;
}

std::optional<fs::path> local_data_dir(const HostEnvironment& env) {
  if (env.local_data_folder)
    if (auto known = env.local_data_folder()) return *known;
  if (auto data = absolute_path_variable(env, "XDG_DATA_HOME")) return *data;
  if (auto home = absolute_path_variable(env, "HOME")) return *home / ".local" / "share";
  return std::nullopt;
}

fs::path cache_dir(const HostEnvironment& env) {
  // The host's local data folder is also used as the cache folder, as there is no separate cache
  // function.
  if (env.local_data_folder)
    if (auto known = env.local_data_folder()) return *known;
  if (auto cache = absolute_path_variable(env, "XDG_CACHE_HOME")) return *cache;
  if (auto home = absolute_path_variable(env, "HOME")) return *home / ".cache";
  return env.temp_dir;
}

}  // namespace kovari
