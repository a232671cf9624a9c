#pragma once
// The general native commands: save a file under the Documents folder, open a WhatsApp link.
#include <string>
#include <string_view>

#include "core/commands/dispatcher.hpp"
#include "core/commands/durable_file.hpp"
#include "core/host_environment.hpp"

namespace kovari {

/**
 * Keeps ASCII letters, digits, space, "_", "-" and "."; every other character
 * becomes "_"; trims white space then dots; falls back to `fallback` when nothing
 * (or "..") is left.
 */
std::string clean_name(std::string_view name, std::string_view fallback);

/** Standard base64; white space ignored, the first "=" ends the data, leftover bits dropped. */
Result<std::string> decode_base64(std::string_view text);

struct SaveFileRequest {
  std::string dossierApp;
  std::string nomFichier;
  std::string contenuBase64;
  bool ouvrirApres = false;
};

/** Writes the file (see `write_file_durably`) and gives its full path. */
Result<std::string> save_local_file(const SaveFileRequest& request, const HostEnvironment& env,
                                    const FileCalls& calls = system_file_calls());

/** Only WhatsApp's click-to-chat links may leave the program. */
bool is_allowed_external_url(std::string_view url);
Result<void> open_external_url(const std::string& url, const HostEnvironment& env);

/** Registers `enregistrer_fichier_local` and `ouvrir_url_externe`. */
void register_file_commands(CommandDispatcher& dispatcher, const HostEnvironment& env);

}  // namespace kovari
