/*
 * Implements the file and link commands. Saving cleans the folder and file names, decodes the
 * base64 content, creates the folder under the Documents base, writes the file durably and may
 * open it; opening a link accepts only the WhatsApp prefix and hands the link to the host.
 * register_file_commands wraps both as dispatcher commands that read typed arguments and capture
 * env by reference, so env must stay alive while the dispatcher can run them.
 */
#include "core/commands/file_commands.hpp"

#include <cerrno>
#include <cstring>
#include <system_error>

namespace kovari {

namespace fs = std::filesystem;

namespace {
// Compared as a plain, case-sensitive prefix of the URL text.
constexpr std::string_view kWhatsAppPrefix = "https://wa.me/";
constexpr const char* kDefaultFolder = "KOVARI";
constexpr const char* kDefaultFile = "document-kovari.pdf";

// The bytes a cleaned name keeps; every other byte, including "/" and "\\", becomes "_", so no
// path separator survives.
bool is_kept(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' || c == '_' ||
         c == '-' || c == '.';
}

bool is_base64_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Counts each UTF-8 sequence as one character, so "é" becomes one "_".
std::string replace_disallowed(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (c < 0x80) {
      out += is_kept(c) ? static_cast<char>(c) : '_';
      ++i;
      continue;
    }
    // Sequence length from the lead byte: 110xxxxx gives 2, 1110xxxx gives 3, 11110xxx gives 4; a
    // stray continuation byte or invalid lead counts alone.
    std::size_t len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
    // Continuation bytes (10xxxxxx) are consumed only while present and in range, so a truncated
    // sequence ends early and the next byte is read afresh.
    std::size_t j = 1;
    while (j < len && i + j < name.size() && (static_cast<unsigned char>(name[i + j]) & 0xC0) == 0x80) ++j;
    out += '_';
    i += j;
  }
  return out;
}

// The error_code, when set, gives the text; errno is read only when it is not.
std::string system_error_text(const std::error_code& ec) { return ec ? ec.message() : std::strerror(errno); }
}  // namespace

std::string clean_name(std::string_view name, std::string_view fallback) {
  std::string s = replace_disallowed(name);
  // Blanks are trimmed before dots, e.g. "  ..rapport.pdf.  " becomes "..rapport.pdf." and then
  // "rapport.pdf".
  auto first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string(fallback);
  s = s.substr(first, s.find_last_not_of(" \t") - first + 1);
  first = s.find_first_not_of('.');
  if (first == std::string::npos) return std::string(fallback);
  s = s.substr(first, s.find_last_not_of('.') - first + 1);
  if (s.empty() || s == "..") return std::string(fallback);
  return s;
}

Result<std::string> decode_base64(std::string_view text) {
  std::string out;
  // Four characters carry three bytes, so this bounds the output size.
  out.reserve(text.size() * 3 / 4);
  unsigned buffer = 0;
  int bits = 0;
  for (char ch : text) {
    if (is_base64_space(ch)) continue;
    // Everything after the first "=" is ignored, even characters outside the alphabet.
    if (ch == '=') break;
    int v;
    if (ch >= 'A' && ch <= 'Z')
      v = ch - 'A';
    else if (ch >= 'a' && ch <= 'z')
      v = ch - 'a' + 26;
    else if (ch >= '0' && ch <= '9')
      v = ch - '0' + 52;
    else if (ch == '+')
      v = 62;
    else if (ch == '/')
      v = 63;
    else
      return Error{"Caractère base64 invalide"};
    // Each character adds 6 bits and a byte is emitted once 8 are pending; at most 12 bits are
    // ever pending, so older bits shifted out of the top of buffer are never needed.
    buffer = (buffer << 6) | static_cast<unsigned>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buffer >> bits) & 0xFF);
    }
  }
  // Leftover bits under 8 are dropped: 3 characters give 18 bits, that is two bytes, and the last
  // 2 bits are lost.
  return out;
}

Result<std::string> save_local_file(const SaveFileRequest& request, const HostEnvironment& env,
                                    const FileCalls& calls) {
  const std::string folder = clean_name(request.dossierApp, kDefaultFolder);
  const std::string file = clean_name(request.nomFichier, kDefaultFile);
  auto bytes = decode_base64(request.contenuBase64);
  if (!bytes) return Error{bytes.error()};

  const fs::path dir = documents_base_dir(env) / folder;
  std::error_code ec;
  fs::create_directories(dir, ec);
  // is_directory also catches a path that exists but is not a folder while no error code was set;
  // not_a_directory then supplies the message text.
  if (ec || !fs::is_directory(dir)) {
    if (!ec) ec = std::make_error_code(std::errc::not_a_directory);
    return Error{"Création dossier impossible : " + system_error_text(ec)};
  }

  // Written beside the target, then renamed over it: an existing document is never
  // left half-written when the disk fills up or the power goes.
  const fs::path target = dir / file;
  // calls defaults to the real system calls; a test passes its own to make any step fail.
  if (auto written = write_file_durably(target, bytes.value(), calls); !written)
    return Error{"Écriture fichier impossible : " + written.error()};
  if (request.ouvrirApres && env.open_file) (void)env.open_file(target);  // failure to open is not an error
  return target.string();
}

// substr clips to the URL's length, so a URL shorter than the prefix simply does not match.
bool is_allowed_external_url(std::string_view url) { return url.substr(0, kWhatsAppPrefix.size()) == kWhatsAppPrefix; }

Result<void> open_external_url(const std::string& url, const HostEnvironment& env) {
  if (!is_allowed_external_url(url))
    return Error{"Lien refusé : seule l'ouverture de WhatsApp à la demande de l'utilisateur est autorisée."};
  if (!env.open_uri) return Error{"Ouverture externe impossible : aucun gestionnaire de liens."};
  auto opened = env.open_uri(url);
  if (!opened) return Error{"Ouverture externe impossible : " + opened.error()};
  return {};
}

void register_file_commands(CommandDispatcher& dispatcher, const HostEnvironment& env) {
  // Arguments are checked in this order and the first missing or mistyped one is reported; success
  // returns the saved path as a JSON string.
  dispatcher.add("enregistrer_fichier_local", [&env](const Json& a) -> Result<Json> {
    auto folder = args::text(a, "dossierApp");
    if (!folder) return Error{folder.error()};
    auto name = args::text(a, "nomFichier");
    if (!name) return Error{name.error()};
    auto content = args::text(a, "contenuBase64");
    if (!content) return Error{content.error()};
    auto open = args::boolean(a, "ouvrirApres");
    if (!open) return Error{open.error()};
    auto saved = save_local_file({folder.value(), name.value(), content.value(), open.value()}, env);
    if (!saved) return Error{saved.error()};
    return Json(saved.value());
  });
  dispatcher.add("ouvrir_url_externe", [&env](const Json& a) -> Result<Json> {
    auto url = args::text(a, "url");
    if (!url) return Error{url.error()};
    auto opened = open_external_url(url.value(), env);
    if (!opened) return Error{opened.error()};
    // Success returns null: the page receives no value.
    return Json(nullptr);
  });
}

}  // namespace kovari
