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
  return write_state_file(file, state_file_content(state).text());
}

bool write_state_file(const fs::path& file, std::string_view text, const FileCalls& calls) {
  std::error_code ec;
  if (!fs::is_directory(file.parent_path(), ec)) {
    // First save: make the folders, private to the user.
    fs::create_directories(file.parent_path(), ec);
    fs::permissions(file.parent_path(), fs::perms::owner_all, fs::perm_options::replace, ec);
  }
  // Sessions and unconfirmed accounts are secrets: the file is the user's alone.
  return write_file_durably(file, text, calls, 0600).ok();
}

StateFileWriter::StateFileWriter(WriteFile write)
    : write_(write ? std::move(write) : WriteFile([](const fs::path& file, std::string_view text) {
        return write_state_file(file, text);
      })) {}

std::uint64_t StateFileWriter::take(const std::optional<fs::path>& file, const WifiState& state) {
  if (!file) return 0;
  Pending next{0, *file, state_file_content(state)};
  std::lock_guard<std::mutex> lock(pending_mutex_);
  next.number = ++taken_;
  pending_ = std::move(next);
  return taken_;
}

bool StateFileWriter::flush(std::uint64_t ticket) {
  if (ticket == 0) return true;
  std::lock_guard<std::mutex> write_lock(write_mutex_);
  if (written_ >= ticket) return written_ok_;  // a newer save, which includes ours, went to the disk
  std::optional<Pending> newest;
  {
    std::lock_guard<std::mutex> lock(pending_mutex_);
    newest.swap(pending_);
  }
  if (!newest) return written_ok_;
  // The text is made here, outside the state lock.
  written_ok_ = write_(newest->file, newest->content.text());
  written_ = newest->number;
  return written_ok_;
}

void StateFileWriter::flush_taken() {
  std::uint64_t taken;
  {
    std::lock_guard<std::mutex> lock(pending_mutex_);
    taken = taken_;
  }
  (void)flush(taken);
}

}  // namespace kovari::lan
