/*
 * Exercises the native commands inside a throw-away home folder: name cleaning, base64 decoding,
 * the choice of documents and data folders from the environment, saving a local file, the durable
 * write underneath it, the external link filter and the command dispatcher. Each Sandbox builds a
 * HostEnvironment whose getenv reads a map the test can rewrite, whose temp folder sits inside the
 * sandbox and whose open callbacks only record what would be opened. ScriptedCalls wraps the real
 * file calls so a test can log the order of steps and make one named step fail with a chosen
 * errno.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include "core/commands/file_commands.hpp"
#include "core/host_commands.hpp"

namespace fs = std::filesystem;
using namespace kovari;

namespace {

// A throw-away folder standing for the user's home; the environment is a plain map.
struct Sandbox {
  fs::path root;
  std::map<std::string, std::string> vars;
  // Paths and links recorded by open_file and open_uri in place of launching anything.
  std::vector<std::string> opened_files, opened_uris;
  HostEnvironment env;

  Sandbox() {
    // The folder name joins the process id and the test name, so separate processes and separate
    // tests do not share a root; a leftover from an earlier run is removed first.
    root = fs::temp_directory_path() / ("kovari-cmd-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root / "home");
    fs::create_directories(root / "tmp");
    vars["HOME"] = (root / "home").string();
    // Looks the name up at call time, so reassigning vars later changes what the commands see; a
    // missing name yields nullopt, which differs from an empty value.
    env.getenv = [this](const char* n) -> std::optional<std::string> {
      auto it = vars.find(n);
      if (it == vars.end()) return std::nullopt;
      return it->second;
    };
    env.temp_dir = root / "tmp";
    env.open_file = [this](const fs::path& p) -> Result<void> {
      opened_files.push_back(p.string());
      return {};
    };
    env.open_uri = [this](const std::string& u) -> Result<void> {
      opened_uris.push_back(u);
      return {};
    };
  }
  // Removes the whole sandbox, including anything a failed test left in it.
  ~Sandbox() { fs::remove_all(root); }
};

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

TEST(CleanName, ReplacesTrimsAndFallsBack) {
  struct Case {
    std::string in, expected;
  } cases[] = {
      {"Fiche n°12/2024 - TV.pdf", "Fiche n_12_2024 - TV.pdf"},  // degree sign and slash: one "_" each
      {"Réparation été", "R_paration _t_"},                      // accented letters count once
      {"  rapport.pdf  ", "rapport.pdf"},
      {"..rapport..", "rapport"},
      {" . rapport . ", " rapport "},  // white space is trimmed before the dots, not after
      {"a..b", "a..b"},
      {"...", "document-kovari.pdf"},
      {"..", "document-kovari.pdf"},
      {"", "document-kovari.pdf"},
      {"   ", "document-kovari.pdf"},
      {"../../etc/passwd", "_.._etc_passwd"},
      {"C:\\Windows\\x", "C__Windows_x"},
      {"tab\there", "tab_here"},
  };
  // Characters outside the kept set become one underscore each, surrounding white space is
  // trimmed, then leading and trailing dots are stripped, and an empty result falls back to the
  // default. For example, ../../etc/passwd becomes .._.._etc_passwd, then _.._etc_passwd once its
  // leading dots go.
  for (const auto& c : cases) EXPECT_EQ(clean_name(c.in, "document-kovari.pdf"), c.expected) << "input: " << c.in;
}

// Only the standard alphabet with + and / is accepted; the URL-safe - and _, a vertical tab and
// non-ASCII bytes are errors, while space, tab, CR, LF and form feed are skipped.
TEST(DecodeBase64, ReadsStandardAlphabetAndRefusesOthers) {
  struct Case {
    std::string in;
    bool ok;
    std::string out;
  } cases[] = {
      {"", true, ""},
      {"S09WQVJJ", true, "KOVARI"},
      {"S09WQVJJIFRyZWxpeA==", true, "KOVARI Trelix"},
      {"QQ==QUJD", true, "A"},  // the first "=" ends the data
      {"QQ", true, "A"},        // missing padding: leftover bits dropped
      {"Q", true, ""},
      {"S09W\r\nQVJJ\t \f", true, "KOVARI"},
      {"+/+/", true, "\xfb\xff\xbf"},
      {"S0-W", false, ""},
      {"S0_W", false, ""},
      {"S09WQVJJ\v", false, ""},  // vertical tab is not white space here
      {"é", false, ""},
  };
  for (const auto& c : cases) {
    auto r = decode_base64(c.in);
    ASSERT_EQ(r.ok(), c.ok) << "input: " << c.in;
    // On failure the message is the same, whatever the bad character.
    if (c.ok)
      EXPECT_EQ(r.value(), c.out) << "input: " << c.in;
    else
      EXPECT_EQ(r.error(), "Caractère base64 invalide");
  }
}

TEST(DecodeBase64, LineBreaksEvery76CharactersChangeNothing) {
  std::string raw;
  // i * 7 cast to char wraps modulo 256, and since 7 is odd the first 256 values cover every byte;
  // 1000 = 333 * 3 + 1 leaves one byte in the last group, so the encoding ends with two padding
  // characters.
  for (int i = 0; i < 1000; ++i) raw += static_cast<char>(i * 7);
  static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string b64;
  // Reference encoder: packs up to three bytes into 24 bits and emits four 6-bit indexes, with =
  // for each byte the group lacks.
  for (size_t i = 0; i < raw.size(); i += 3) {
    unsigned n = static_cast<unsigned char>(raw[i]) << 16;
    if (i + 1 < raw.size()) n |= static_cast<unsigned char>(raw[i + 1]) << 8;
    if (i + 2 < raw.size()) n |= static_cast<unsigned char>(raw[i + 2]);
    b64 += alphabet[(n >> 18) & 63];
    b64 += alphabet[(n >> 12) & 63];
    b64 += i + 1 < raw.size() ? alphabet[(n >> 6) & 63] : '=';
    b64 += i + 2 < raw.size() ? alphabet[n & 63] : '=';
  }
  std::string wrapped;
  // Breaks the text every 76 characters with CRLF, and the decoder must skip these breaks to give
  // the same bytes.
  for (size_t i = 0; i < b64.size(); i += 76) wrapped += b64.substr(i, 76) + "\r\n";
  EXPECT_EQ(decode_base64(b64).value(), raw);
  EXPECT_EQ(decode_base64(wrapped).value(), raw);
}

// As the table shows, an absolute XDG_DOCUMENTS_DIR is used first, then HOME/Documents; without an
// absolute HOME the documents go to an absolute XDG_DATA_HOME, else to the temp folder.
// local_data_dir takes an absolute XDG_DATA_HOME, then HOME/.local/share, and otherwise has no
// value. Relative or empty values count as unset.
TEST(Folders, DocumentsAndDataFoldersFollowTheEnvironmentWithAbsolutePathsOnly) {
  Sandbox s;
  const fs::path home = s.root / "home";
  const fs::path data = s.root / "data";
  const fs::path tmp = s.root / "tmp";
  struct Case {
    std::map<std::string, std::string> vars;
    fs::path documents;
    std::optional<fs::path> local_data;
  } cases[] = {
      {{{"HOME", home.string()}}, home / "Documents", home / ".local" / "share"},
      {{{"HOME", home.string()}, {"XDG_DATA_HOME", ""}}, home / "Documents", home / ".local" / "share"},
      {{{"HOME", home.string()}, {"XDG_DATA_HOME", data.string()}}, home / "Documents", data},
      // Relative values name a different folder from each working folder: they count as unset.
      {{{"HOME", home.string()}, {"XDG_DATA_HOME", "data"}}, home / "Documents", home / ".local" / "share"},
      {{{"HOME", home.string()}, {"XDG_DOCUMENTS_DIR", "docs"}}, home / "Documents", home / ".local" / "share"},
      {{{"HOME", home.string()}, {"XDG_DOCUMENTS_DIR", (s.root / "docs").string()}},
       s.root / "docs",
       home / ".local" / "share"},
      {{{"XDG_DATA_HOME", data.string()}}, data, data},
      {{{"HOME", "home"}, {"XDG_DATA_HOME", data.string()}}, data, data},
      {{{"XDG_DATA_HOME", "data"}}, tmp, std::nullopt},
      {{{"HOME", "home"}}, tmp, std::nullopt},
      // No data folder at all: never the temporary folder, whose content goes at reboot.
      {{}, tmp, std::nullopt},
  };
  for (const auto& c : cases) {
    // vars is replaced whole, so no variable carries over from one case into the next.
    s.vars = c.vars;
    std::string label = ::testing::PrintToString(c.vars);
    EXPECT_EQ(documents_base_dir(s.env), c.documents) << label;
    EXPECT_EQ(local_data_dir(s.env), c.local_data) << label;
  }

  s.vars = {{"HOME", home.string()}};
  fs::create_directories(home / ".config");
  // A user-dirs.dirs file under the config folder overrides HOME/Documents, and $HOME in its value
  // is replaced by the HOME variable.
  std::ofstream(home / ".config" / "user-dirs.dirs") << "# comment\nXDG_DOCUMENTS_DIR=\"$HOME/Mes documents\"\n";
  EXPECT_EQ(documents_base_dir(s.env), home / "Mes documents");
  s.vars["XDG_CONFIG_HOME"] = "elsewhere";  // relative: the usual ~/.config is read
  EXPECT_EQ(documents_base_dir(s.env), home / "Mes documents");

  std::ofstream(home / ".config" / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/\"\n";  // disabled folder
  // A value that names HOME itself, or a relative one, is ignored and HOME/Documents is used.
  EXPECT_EQ(documents_base_dir(s.env), home / "Documents");
  std::ofstream(home / ".config" / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"Documents\"\n";  // relative
  EXPECT_EQ(documents_base_dir(s.env), home / "Documents");
}

TEST(SaveLocalFile, WritesReplacesAndReturnsTheSamePath) {
  Sandbox s;
  // The fields are the app folder, the file name, the base64 content and whether to open the file
  // after saving; the degree sign is cleaned to one underscore.
  auto first = save_local_file({"KOVARI Trelix", "Fiche n°1.pdf", "S09WQVJJ", false}, s.env);
  ASSERT_TRUE(first.ok()) << first.error();
  const fs::path expected = s.root / "home" / "Documents" / "KOVARI Trelix" / "Fiche n_1.pdf";
  EXPECT_EQ(first.value(), expected.string());
  EXPECT_EQ(read_file(expected), "KOVARI");

  // Same folder and name with empty content and opening requested: the same path is returned, the
  // file is replaced and the open callback runs once.
  auto second = save_local_file({"KOVARI Trelix", "Fiche n°1.pdf", "", true}, s.env);
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(second.value(), first.value());
  EXPECT_EQ(read_file(expected), "");  // replaced by the empty file
  EXPECT_EQ(s.opened_files, std::vector<std::string>{expected.string()});
  EXPECT_EQ(std::distance(fs::directory_iterator(expected.parent_path()), fs::directory_iterator()), 1)
      << "no temporary file left behind";
}

TEST(SaveLocalFile, DefaultNamesAndFailures) {
  Sandbox s;
  // An empty app folder falls back to KOVARI, and a name made only of dots to document-kovari.pdf.
  auto defaults = save_local_file({"", "...", "QQ==", false}, s.env);
  ASSERT_TRUE(defaults.ok());
  EXPECT_EQ(defaults.value(), (s.root / "home" / "Documents" / "KOVARI" / "document-kovari.pdf").string());

  // The URL-safe - is refused, and decoding runs before any folder is created.
  auto bad = save_local_file({"Neuf", "x.pdf", "QQ-=", false}, s.env);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "Caractère base64 invalide");
  EXPECT_FALSE(fs::exists(s.root / "home" / "Documents" / "Neuf")) << "nothing created when decoding fails";

  // A plain file at the app folder's path makes folder creation fail, reported with its own
  // prefix.
  std::ofstream(s.root / "home" / "Documents" / "Fichier") << "x";  // a file where the folder should be
  auto no_dir = save_local_file({"Fichier", "x.pdf", "QQ==", false}, s.env);
  ASSERT_FALSE(no_dir.ok());
  EXPECT_EQ(no_dir.error().rfind("Création dossier impossible : ", 0), 0u) << no_dir.error();

  fs::create_directories(s.root / "home" / "Documents" / "KOVARI" / "dossier.pdf");  // a folder where the file goes
  auto no_write = save_local_file({"KOVARI", "dossier.pdf", "QQ==", false}, s.env);
  ASSERT_FALSE(no_write.ok());
  EXPECT_EQ(no_write.error().rfind("Écriture fichier impossible : ", 0), 0u) << no_write.error();
  // None of the failed saves reaches the open callback.
  EXPECT_TRUE(s.opened_files.empty());
}

TEST(SaveLocalFile, NamesUpTo255BytesAreSavedLongerOnesRefused) {
  Sandbox s;
  // Names of 250, 254 and 255 bytes, each ending in .pdf, are written and read back.
  for (std::size_t length : {250u, 254u, 255u}) {
    std::string name = std::string(length - 4, 'n') + ".pdf";
    auto saved = save_local_file({"KOVARI", name, "QQ==", false}, s.env);
    ASSERT_TRUE(saved.ok()) << length << ": " << saved.error();
    EXPECT_EQ(read_file(saved.value()), "A");
  }
  // 252 + 4 = 256 bytes, one past the limit, fails with the system's name-too-long message and
  // leaves only the three earlier files.
  auto too_long = save_local_file({"KOVARI", std::string(252, 'n') + ".pdf", "QQ==", false}, s.env);
  ASSERT_FALSE(too_long.ok());
  EXPECT_EQ(too_long.error(), std::string("Écriture fichier impossible : ") + std::strerror(ENAMETOOLONG));
  EXPECT_EQ(std::distance(fs::directory_iterator(s.root / "home" / "Documents" / "KOVARI"), fs::directory_iterator()),
            3)
      << "no temporary file left behind";
}

namespace {

/** The real calls, recording each one; the call named `failing` fails with `code` instead. */
struct ScriptedCalls {
  // Every step in call order, including the steps allowed to run.
  std::vector<std::string> log;
  // Name of the one step made to fail, compared with each step as it is logged.
  std::string failing;
  int code = 0;
  FileCalls calls;
  // Descriptors returned by open_folder, so fsync and close can be logged as folder or file steps.
  std::set<int> folders;

  ScriptedCalls() {
    const FileCalls& real = system_file_calls();
    // Logs the step and, only for the chosen one, sets errno to code and tells the caller to
    // return -1 without making the real call.
    auto fail = [this](const std::string& step) {
      log.push_back(step);
      if (step != failing) return false;
      errno = code;
      return true;
    };
    calls.create_new = [=, this](const fs::path& path, unsigned mode) {
      if (fail("open file")) return -1;
      return real.create_new(path, mode);
    };
    calls.open_folder = [=, this](const fs::path& path) {
      if (fail("open folder")) return -1;
      int fd = real.open_folder(path);
      folders.insert(fd);
      return fd;
    };
    calls.write = [=, this](int fd, const void* data, std::size_t size) -> long {
      if (fail("write")) return -1;
      return real.write(fd, data, size);
    };
    calls.fsync = [=, this](int fd) {
      // A descriptor counts as a folder only if open_folder handed it out.
      if (fail(folders.count(fd) ? "fsync folder" : "fsync file")) return -1;
      return real.fsync(fd);
    };
    calls.close = [=, this](int fd) {
      // Erased before the real close, because once closed the same number can be handed out again
      // for a file.
      bool folder = folders.erase(fd) > 0;
      int r = real.close(fd);  // the descriptor is released even when close reports an error
      // The failure is injected after the real close, so a failed close still releases the
      // descriptor.
      if (fail(folder ? "close folder" : "close file")) return -1;
      return r;
    };
    calls.rename = [=, this](const fs::path& from, const fs::path& to) {
      if (fail("rename")) return -1;
      return real.rename(from, to);
    };
    calls.unlink = [=, this](const fs::path& path) {
      // unlink is logged but never made to fail, so removing the temporary file always runs for
      // real.
      log.push_back("unlink");
      return real.unlink(path);
    };
  }
};

}  // namespace

// The temporary file is written, synced and closed, then renamed over the target, and only then is
// the folder opened and synced so the rename itself reaches the disk.
TEST(DurableWrite, SyncsTheFileBeforeTheRenameAndTheFolderAfterIt) {
  Sandbox s;
  fs::path target = s.root / "doc.pdf";
  ScriptedCalls scripted;
  ASSERT_TRUE(write_file_durably(target, "%PDF", scripted.calls).ok());
  EXPECT_EQ(read_file(target), "%PDF");
  EXPECT_EQ(scripted.log, (std::vector<std::string>{"open file", "write", "fsync file", "close file", "rename",
                                                    "open folder", "fsync folder", "close folder"}));
}

// A failure up to and including rename leaves the old content. After the rename the new content is
// in place, yet a failed folder open or sync is still reported, except EINVAL from the folder
// sync, which the save accepts.
TEST(DurableWrite, EveryFailedStepIsReportedAndLeavesTheOldDocument) {
  struct Case {
    const char* step;
    int code;
    bool reported;  // false: the save succeeds all the same
    bool replaced;  // the target holds the new content afterwards
  } cases[] = {
      {"open file", EACCES, true, false}, {"write", ENOSPC, true, false},        {"fsync file", EIO, true, false},
      {"close file", EIO, true, false},   {"rename", EXDEV, true, false},        {"open folder", EACCES, true, true},
      {"fsync folder", EIO, true, true},  {"fsync folder", EINVAL, false, true},  // no folder sync on this file system
  };
  for (const auto& c : cases) {
    Sandbox s;
    fs::path target = s.root / "doc.pdf";
    std::ofstream(target) << "old";
    ScriptedCalls scripted;
    scripted.failing = c.step;
    scripted.code = c.code;
    auto written = write_file_durably(target, "new", scripted.calls);
    std::string label = std::string(c.step) + " " + std::strerror(c.code);
    EXPECT_EQ(written.ok(), !c.reported) << label;
    if (c.reported) {
      // The error is the plain strerror text of the injected code, without the prefix the save
      // command adds.
      EXPECT_EQ(written.error(), std::strerror(c.code)) << label;
    }
    EXPECT_EQ(read_file(target), c.replaced ? "new" : "old") << label;
    EXPECT_EQ(std::distance(fs::directory_iterator(s.root), fs::directory_iterator()), 3)
        << label << ": home, tmp and the document, no temporary file";
  }
  // Through the native command, with its prefix.
  Sandbox s;
  ScriptedCalls scripted;
  scripted.failing = "close file";
  scripted.code = EIO;
  // The third argument replaces the real file calls, and the command prefixes the error it gets
  // back.
  auto saved = save_local_file({"KOVARI", "x.pdf", "QQ==", false}, s.env, scripted.calls);
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), std::string("Écriture fichier impossible : ") + std::strerror(EIO));
  // The failed temporary file is never renamed, so the target does not appear.
  EXPECT_FALSE(fs::exists(s.root / "home" / "Documents" / "KOVARI" / "x.pdf"));
}

#ifdef _WIN32
// Windows keeps CON, NUL, AUX, PRN, COM1-9 and LPT1-9 (with any extension) for its
// devices: such a name, which name cleaning lets through, must never be opened as a file.
TEST(WindowsNames, DeviceNamesAreRefusedAndNothingIsWritten) {
  Sandbox s;
  for (const char* name : {"CON", "nul.pdf", "Com1.txt", "LPT9", "aux .csv", "CON.tar.gz"}) {
    auto saved = save_local_file({"KOVARI", name, "QQ==", false}, s.env);
    EXPECT_FALSE(saved.ok()) << name;
  }
  // A device name is refused as the app folder as well as the file name.
  auto in_device_folder = save_local_file({"PRN", "fiche.pdf", "QQ==", false}, s.env);
  EXPECT_FALSE(in_device_folder.ok());
  // Names that only begin like a device are ordinary names.
  for (const char* name : {"CONTRAT.pdf", "nullite.txt", "COM10.txt", "LPT.txt"}) {
    auto saved = save_local_file({"KOVARI", name, "QQ==", false}, s.env);
    ASSERT_TRUE(saved.ok()) << name << ": " << saved.error();
    EXPECT_EQ(read_file(saved.value()), "A") << name;
  }
}
#endif

// Only links that begin exactly with the allowed https prefix are opened; http, lookalike hosts,
// other schemes, a leading space and the prefix appearing only inside the query are refused, each
// with a message naming the allowed service.
TEST(ExternalLinks, OnlyWhatsAppClickToChatIsOpened) {
  Sandbox s;
  struct Case {
    std::string url;
    bool allowed;
  } cases[] = {
      {"https://wa.me/22507000000?text=Bonjour%20%26%20merci", true},
      {"https://wa.me/", true},
      {"http://wa.me/22507000000", false},
      {"https://wa.me.example.com/x", false},
      {"https://wa.mex/", false},
      {"https://example.com/?https://wa.me/", false},
      {"file:///etc/passwd", false},
      {" https://wa.me/1", false},
      {"", false},
  };
  for (const auto& c : cases) {
    // Cleared for each case, so the count reflects one call only.
    s.opened_uris.clear();
    auto r = open_external_url(c.url, s.env);
    EXPECT_EQ(r.ok(), c.allowed) << c.url;
    EXPECT_EQ(s.opened_uris.size(), c.allowed ? 1u : 0u) << c.url;
    if (!c.allowed) {
      EXPECT_NE(r.error().find("WhatsApp"), std::string::npos);
    }
  }
  // A failure from the environment's open_uri is returned with a French prefix in front of its
  // message.
  s.env.open_uri = [](const std::string&) -> Result<void> { return Error{"aucune application"}; };
  EXPECT_EQ(open_external_url("https://wa.me/1", s.env).error(), "Ouverture externe impossible : aucune application");
}

// register_host_commands adds the named commands. dispatch takes a name and a JSON text: an
// unknown name, text that is not a JSON object or a field of the wrong type comes back as an error
// before the handler runs, and an exception thrown by a handler becomes an internal error carrying
// its message.
TEST(Dispatcher, RefusesUnknownCommandsBadArgumentsAndDuplicates) {
  Sandbox s;
  HostContext context{s.env};
  CommandDispatcher d;
  register_host_commands(d, context);
  // Adding a handler under a name already registered throws std::logic_error.
  EXPECT_THROW(d.add("ouvrir_url_externe", [](const Json&) -> Result<Json> { return Json(); }), std::logic_error);

  EXPECT_EQ(d.dispatch("inconnue", "{}").error(), "Commande inconnue : inconnue");
  EXPECT_FALSE(d.dispatch("ouvrir_url_externe", "[1]").ok());
  EXPECT_FALSE(d.dispatch("ouvrir_url_externe", "{bad").ok());
  auto wrong_type = d.dispatch("enregistrer_fichier_local",
                               R"({"dossierApp":"a","nomFichier":"b","contenuBase64":"","ouvrirApres":"oui"})");
  ASSERT_FALSE(wrong_type.ok());
  // ouvrirApres must be a boolean, and the error names the field.
  EXPECT_NE(wrong_type.error().find("ouvrirApres"), std::string::npos);
  EXPECT_FALSE(fs::exists(s.root / "home" / "Documents" / "a")) << "refused before the command runs";

  auto saved = d.dispatch("enregistrer_fichier_local",
                          R"({"dossierApp":"a","nomFichier":"b.txt","contenuBase64":"QQ==","ouvrirApres":false})");
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(saved.value(), Json((s.root / "home" / "Documents" / "a" / "b.txt").string()));
  auto opened = d.dispatch("ouvrir_url_externe", R"({"url":"https://wa.me/1"})");
  ASSERT_TRUE(opened.ok());
  // Opening a link gives JSON null on success.
  EXPECT_TRUE(opened.value().is_null());

  // A throwing handler does not escape dispatch: its message is returned after the Erreur interne
  // prefix.
  d.add("panne", [](const Json&) -> Result<Json> { throw std::runtime_error("boom"); });
  EXPECT_EQ(d.dispatch("panne", "{}").error(), "Erreur interne : boom");
}

TEST(DispatcherArgs, PortMustBeAWholeNumberInRange) {
  struct Case {
    const char* json;
    bool ok;
  } cases[] = {{R"({"port":0})", true},   {R"({"port":65535})", true}, {R"({"port":65536})", false},
               {R"({"port":-1})", false}, {R"({"port":1.5})", false},  {R"({"port":"80"})", false},
               {R"({})", false}};
  // Accepts integers from 0 to 65535; a negative, a fraction, a string or a missing field is
  // refused.
  for (const auto& c : cases) EXPECT_EQ(args::port(Json::parse(c.json), "port").ok(), c.ok) << c.json;
}
