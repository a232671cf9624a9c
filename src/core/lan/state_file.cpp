#include "core/lan/state_file.hpp"

#include <fstream>
#include <sstream>

#include "core/commands/file_commands.hpp"
#include "core/lan/tokens.hpp"

namespace kovari::lan {

namespace fs = std::filesystem;

std::optional<fs::path> state_data_root(const HostEnvironment& env) { return local_data_dir(env); }

std::optional<fs::path> state_file_path(const std::optional<fs::path>& data_root, std::string_view identifiant_paquet) {
  if (!data_root) return std::nullopt;
  return *data_root / "KOVARI" / clean_name(identifiant_paquet, "com.kovari.app") / "wifi_state.json";
}

std::optional<Json> read_state_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  // Nested deeper than any state file we write: treated as damaged, like invalid JSON.
  if (nesting_depth(text.str()) > kMaxBodyDepth) return std::nullopt;
  Json parsed = Json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) return std::nullopt;
  return parsed;
}

bool write_state_file(const fs::path& file, const WifiState& state) {
  return write_state_file(file, state_file_content(state));
}

bool write_state_file(const fs::path& file, const Json& content) {
  std::string suffix = ".tmp";
  if (auto random = new_session_token()) suffix += "-" + random->substr(0, 12);
  fs::path temp = file;
  temp += suffix;
  std::error_code ec;
  std::ofstream out(temp, std::ios::binary | std::ios::trunc);
  if (!out) {
    // First save: make the folders (private to the user), then try again.
    fs::create_directories(file.parent_path(), ec);
    fs::permissions(file.parent_path(), fs::perms::owner_all, fs::perm_options::replace, ec);
    out.open(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
  }
  fs::permissions(temp, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);
  out << dump_compact(content);
  out.close();
  if (!out) {
    fs::remove(temp, ec);
    return false;
  }
  fs::rename(temp, file, ec);
  if (ec) {
    fs::remove(temp, ec);
    return false;
  }
  return true;
}

StateFileWriter::StateFileWriter(WriteFile write)
    : write_(write ? std::move(write) : WriteFile([](const fs::path& file, const Json& content) {
        return write_state_file(file, content);
      })) {}

std::uint64_t StateFileWriter::take(const std::optional<fs::path>& file, const WifiState& state) {
  if (!file) return 0;
  Pending next{0, *file, state_file_content(state)};
  std::lock_guard<std::mutex> lock(pending_mutex_);
  next.number = ++taken_;
  pending_ = std::move(next);
  return taken_;
}

void StateFileWriter::flush(std::uint64_t ticket) {
  if (ticket == 0) return;
  std::lock_guard<std::mutex> write_lock(write_mutex_);
  if (written_ >= ticket) return;  // a newer save, which includes ours, is already on disk
  std::optional<Pending> newest;
  {
    std::lock_guard<std::mutex> lock(pending_mutex_);
    newest.swap(pending_);
  }
  if (!newest) return;
  write_(newest->file, newest->content);  // errors are not reported
  written_ = newest->number;
}

void StateFileWriter::flush_taken() {
  std::uint64_t taken;
  {
    std::lock_guard<std::mutex> lock(pending_mutex_);
    taken = taken_;
  }
  flush(taken);
}

}  // namespace kovari::lan
