#pragma once
// What the native commands need from the operating system, gathered in one value
// so that tests can point it at a temporary folder and watch what gets opened.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace kovari {

/** A printer installed on this computer, as the printing system lists it. */
struct PrinterInfo {
  std::string name;
  std::string description;
  bool is_default = false;
  /** Short French state: "prête", "en cours d'impression", "arrêtée". */
  std::string state;
};

struct HostEnvironment {
  /** Reads an environment variable; nothing when it is not set. */
  std::function<std::optional<std::string>(const char* name)> getenv;
  /** The system's temporary folder. */
  std::filesystem::path temp_dir;
  /** Opens a local file with its default application, without waiting. */
  std::function<Result<void>(const std::filesystem::path& file)> open_file;
  /** Opens a link with the default handler, the link passed as one argument (never a shell line). */
  std::function<Result<void>(const std::string& uri)> open_uri;
  /**
   * The system's own Documents and local application-data folders, where it names
   * them itself (Windows' known folders); unset or empty: the XDG rules below.
   */
  std::function<std::optional<std::filesystem::path>()> documents_folder;
  std::function<std::optional<std::filesystem::path>()> local_data_folder;
  /** The installed printers. */
  std::function<Result<std::vector<PrinterInfo>>()> list_printers;
  /**
   * Sends bytes to a printer as they are (no driver), then waits until the printer
   * has taken them; gives a French confirmation, or a French error when the
   * printer is absent, stopped, or did not print.
   */
  std::function<Result<std::string>(const std::string& printer, std::string_view bytes, const std::string& title)>
      print_raw;
};

/**
 * The variable's value when it is an absolute path. As the XDG rules say, an empty or
 * relative value counts as unset: it would name a different folder from each working folder.
 */
std::optional<std::filesystem::path> absolute_path_variable(const HostEnvironment& env, const char* name);

/**
 * Folder that receives saved documents: the user's Documents folder (XDG user
 * directory, else ~/Documents); without a home folder, the local data folder;
 * without either, the temporary folder.
 */
std::filesystem::path documents_base_dir(const HostEnvironment& env);

/**
 * Per-user local application-data folder: $XDG_DATA_HOME, else ~/.local/share.
 * Nothing without either: a temporary folder is emptied at reboot, and everything the
 * program keeps (the web view's records, the LAN sessions) would go with it.
 */
std::optional<std::filesystem::path> local_data_dir(const HostEnvironment& env);

/** Per-user cache folder: $XDG_CACHE_HOME, else ~/.cache, else the temporary folder (a cache may be lost). */
std::filesystem::path cache_dir(const HostEnvironment& env);

}  // namespace kovari
