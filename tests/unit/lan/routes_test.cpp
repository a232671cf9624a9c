// The route table and the user interface files, through `respond` (no socket).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/assets/asset_set.hpp"
#include "core/lan/routes.hpp"
#include "core/lan/state_file.hpp"
#include "core/lan/tokens.hpp"

namespace fs = std::filesystem;
using namespace kovari::lan;

namespace {

// Builds an empty tree per process and per test name, so runs in parallel processes or tests never
// share files. Leftovers from an earlier run are removed first. `outside/secret.txt` sits beside
// `dist`, and the escape checks must never reach it. `extra.CSS` has an upper-case extension to
// test content types, and `data.bin` has an extension with no known type.
fs::path fresh_root() {
  fs::path root = fs::temp_directory_path() / ("kovari-routes-" + std::to_string(::getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
  fs::remove_all(root);
  fs::create_directories(root / "dist" / "assets");
  fs::create_directories(root / "outside");
  std::ofstream(root / "outside" / "secret.txt") << "secret";
  std::ofstream(root / "dist" / "assets" / "extra.CSS") << "body{}";
  std::ofstream(root / "dist" / "data.bin") << "raw";
  return root;
}

// The clock is fixed at 1'800'000'000'000 ms so session times in saved files are predictable.
// `data_root` lies inside the temporary tree, so the login test finds the state file there. A null
// `assets` leaves only the dist folder as a file source.
ServerSettings settings_in(const fs::path& root, const kovari::assets::AssetSet* assets) {
  ServerSettings settings;
  settings.assets = assets;
  settings.dist_dir = root / "dist";
  settings.data_root = root / "data";
  settings.now_ms = [] { return std::int64_t{1'800'000'000'000}; };
  settings.make_token = new_session_token;
  return settings;
}

struct Server {
  fs::path root;
  ServerContext context;
  explicit Server(const kovari::assets::AssetSet* assets = nullptr, WifiState initial = {})
      : root(fresh_root()), context(settings_in(root, assets), std::move(initial)) {}
  ~Server() { fs::remove_all(root); }
  // Builds a raw request head, parses it, and hands it straight to `respond`, so each test goes
  // through the route table without a socket.
  kovari::lan::http::Response get(const std::string& method, const std::string& target, std::string body = "",
                                  std::string authorization = "") {
    std::string head = method + " " + target + " HTTP/1.1\r\nHost: x\r\n";
    // The header is added only when a value is given, so the default calls send no Authorization
    // at all.
    if (!authorization.empty()) head += "Authorization: " + authorization + "\r\n";
    auto parsed = http::parse_head(head);
    return respond(context, http::make_request(*parsed, std::move(body)));
  }
};

}  // namespace

// These cases pin what `is_page_path` calls a page. A dot in an earlier segment ("/v1.2/page")
// still counts as a page, and so does the empty path.
TEST(LanRoutes, PagePathsAndSafeFileNames) {
  struct Page {
    const char* path;
    bool page;
  } pages[] = {
      {"/", true},         {"/rejoindre-equipe", true}, {"/rejoindre-equipe/a.js", true}, {"/api/wifi/login", true},
      {"/a/b", true},      {"/assets/x.js", false},     {"/favicon.svg", false},          {"", true},
      {"/v1.2/page", true}};
  for (const auto& p : pages) EXPECT_EQ(is_page_path(p.path), p.page) << p.path;

  struct Name {
    const char* path;
    const char* name;  // nullptr: refused
  } names[] = {
      {"/assets/x.js", "assets/x.js"},
      {"//assets/x.js", "assets/x.js"},
      {"/a/./b.js", "a/./b.js"},
      {"/../secret.txt", nullptr},
      {"/a/../../x.txt", nullptr},
      {"/a/..", nullptr},
      {"/..", nullptr},
      {"/a\\..\\b.txt", nullptr},
      {"/C:/x.txt", nullptr},
      {"/c:x.txt", nullptr},
      {"/a..b.txt", "a..b.txt"},
      {"/...", "..."},
      {"/", nullptr},
  };
  // Leading slashes are stripped and "." segments kept. Any ".." segment, backslash, drive prefix
  // or empty name is refused, while dots inside a name ("a..b.txt", "...") are allowed.
  for (const auto& n : names) {
    auto got = safe_file_name(n.path);
    if (n.name)
      EXPECT_EQ(got, std::optional<std::string>(n.name)) << n.path;
    else
      EXPECT_FALSE(got) << n.path;
  }
  // Built with an explicit length of 7 so the embedded NUL stays in the string instead of ending
  // the literal.
  EXPECT_FALSE(safe_file_name(std::string("/a\0b.js", 7)));

  // The extension is matched without regard to case ("A.HTML"). Only the last extension counts, so
  // "x.tar.gz" falls back to octet-stream.
  EXPECT_EQ(content_type_for("A.HTML"), "text/html; charset=utf-8");
  EXPECT_EQ(content_type_for("x.mjs"), "application/javascript; charset=utf-8");
  EXPECT_EQ(content_type_for("x.jpeg"), "image/jpeg");
  EXPECT_EQ(content_type_for("x.woff2"), "font/woff2");
  EXPECT_EQ(content_type_for("x.ico"), "image/x-icon");
  EXPECT_EQ(content_type_for("x.json"), "application/json; charset=utf-8");
  EXPECT_EQ(content_type_for("x.tar.gz"), "application/octet-stream");

  // The marker goes in front of the first "</head>" only. With no "</head>" at all, it is appended
  // at the end.
  EXPECT_EQ(mark_page("<head></head><p></head>"),
            std::string("<head>") + std::string(kHostMarker) + "</head><p></head>");
  EXPECT_EQ(mark_page("<p>"), std::string("<p>") + std::string(kHostMarker));
}

TEST(LanRoutes, MethodsAndTheRouteTable) {
  Server s(&kovari::assets::embedded());
  auto options = s.get("OPTIONS", "/api/wifi/mutate");
  EXPECT_EQ(options.status, 204);
  EXPECT_EQ(options.content_type, "text/plain");
  EXPECT_EQ(options.body, "");
  auto put = s.get("PUT", "/api/wifi/login");
  EXPECT_EQ(put.status, 405);
  EXPECT_EQ(put.body, "Method Not Allowed");
  // A lower-case method name finds no route and gets 405.
  EXPECT_EQ(s.get("get", "/api/wifi/info").status, 405);  // methods are compared exactly

  auto info = s.get("GET", "/api/wifi/info");
  EXPECT_EQ(info.status, 200);
  EXPECT_EQ(info.content_type, "application/json; charset=utf-8");
  EXPECT_EQ(
      info.body,
      R"({"app_nom":"KOVARI","app_version":"1.2.0","mode_principal":true,"revision":1,"structure_nom":"Mon Entreprise"})");

  // An API path asked with GET is a page; with HEAD too, body included.
  for (const char* method : {"GET", "HEAD"}) {
    auto page = s.get(method, "/api/wifi/login");
    EXPECT_EQ(page.status, 200) << method;
    EXPECT_EQ(page.content_type, "text/html; charset=utf-8");
    auto marker = page.body.find(kHostMarker);
    ASSERT_NE(marker, std::string::npos);
    // The marker sits directly before "</head>". The next check proves it was inserted exactly
    // once.
    EXPECT_EQ(page.body.find("</head>"), marker + kHostMarker.size());
    EXPECT_EQ(page.body.find(kHostMarker, marker + 1), std::string::npos);
  }
  // The query string and the sub-path make no difference: every page path is answered with the
  // same index page.
  EXPECT_EQ(s.get("GET", "/rejoindre-equipe?invite=123456").body, s.get("GET", "/").body);

  // This request and the next differ only in the case of the scheme and get different errors.
  // "BEARER" is answered as a missing token, "bearer" as an unknown session.
  auto unauth = s.get("GET", "/api/wifi/snapshot", "", "BEARER abc");
  EXPECT_EQ(unauth.status, 401);
  EXPECT_EQ(unauth.body, R"({"erreur":"Jeton de session manquant.","ok":false})");
  auto mutate_unknown = s.get("POST", "/api/wifi/mutate", "{}", "bearer abc");
  EXPECT_EQ(mutate_unknown.body, R"({"erreur":"Session inconnue ou expirée.","ok":false})");
  EXPECT_EQ(s.get("POST", "/api/wifi/logout").body, R"({"ok":true})");
  // A body that is not JSON reaches the route as an empty object (see `parse_body`), and the route
  // answers 404.
  EXPECT_EQ(s.get("POST", "/api/wifi/rejoindre", "not json").status, 404);
  EXPECT_EQ(s.get("GET", "/api/wifi/salt?identifiant=x").status, 404);
  EXPECT_EQ(s.get("POST", "/api/wifi/login", "[]").body,
            R"({"erreur":"Identifiant introuvable sur l'appareil maître.","ok":false})");
}

TEST(LanRoutes, FilesComeFromTheEmbeddedSetThenTheDistFolderNeverFromOutside) {
  Server s(&kovari::assets::embedded());
  // The same name in both places: the embedded file wins.
  std::ofstream(s.root / "dist" / "favicon.svg") << "<svg>from the dist folder</svg>";
  auto icon = s.get("GET", "/favicon.svg");
  EXPECT_EQ(icon.status, 200);
  // Type and bytes are compared with the embedded entry itself, not with literals, so the check
  // holds whatever file is embedded.
  EXPECT_EQ(icon.content_type, kovari::assets::embedded().read("/favicon.svg")->content_type);
  EXPECT_EQ(icon.body, kovari::assets::embedded().read("/favicon.svg")->bytes);

  auto css = s.get("GET", "/assets/extra.CSS");
  EXPECT_EQ(css.status, 200);
  EXPECT_EQ(css.content_type, "text/css; charset=utf-8");
  EXPECT_EQ(css.body, "body{}");
  EXPECT_EQ(s.get("HEAD", "/data.bin").content_type, "application/octet-stream");

  auto missing = s.get("GET", "/assets/nowhere.js");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.body, "Not Found");
  EXPECT_EQ(missing.content_type, "text/plain");
  // Raw "..", percent-encoded dots, slashes and backslashes, and a doubled slash all have to end
  // in 404 with nothing of the secret file in the body.
  for (const char* escape :
       {"/../outside/secret.txt", "/%2e%2e/outside/secret.txt", "/assets/..%2F..%2Foutside/secret.txt",
        "/..%5Coutside%5Csecret.txt", "/%2Ftmp/../outside/secret.txt"}) {
    auto r = s.get("GET", escape);
    EXPECT_EQ(r.status, 404) << escape;
    EXPECT_EQ(r.body.find("secret"), std::string::npos) << escape;
  }
  // A folder is not a file.
  EXPECT_EQ(s.get("GET", "/assets.d/").status, 200);  // page (last segment empty)
  // "/assets/." passes the name check but names a folder, and a folder is never served.
  EXPECT_EQ(s.get("GET", "/assets/.").status, 404);
}

// Without an embedded set, the index page can only come from the dist folder.
TEST(LanRoutes, PageFromTheDistFolderAndMissingPage) {
  Server without;
  auto none = without.get("GET", "/");
  EXPECT_EQ(none.status, 404);
  EXPECT_EQ(none.body, "index.html introuvable");
  // The invalid byte 0xFF must come back as the three-byte replacement sequence, with the marker
  // inserted as for embedded pages.
  std::ofstream(without.root / "dist" / "index.html") << "<html><head></head><body>\xff</body></html>";
  auto page = without.get("GET", "/rejoindre-equipe/x");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.body,
            std::string("<html><head>") + std::string(kHostMarker) + "</head><body>\xEF\xBF\xBD</body></html>");
}

TEST(LanRoutes, LoginSavesTheStateFileWithoutTheToken) {
  WifiState initial;
  initial.identifiant_paquet = "com.kovari/trelix";
  initial.accounts = Json::array({{{"id", "c1"}, {"identifiant", "ana"}, {"actif", true}, {"pin_hash_hex", "ab"}}})
                         .get<std::vector<Account>>();
  Server s(nullptr, std::move(initial));
  auto r = s.get("POST", "/api/wifi/login", R"({"identifiant":"ana","pin_hash_hex":"ab"})");
  ASSERT_EQ(r.status, 200);
  std::string token = Json::parse(r.body)["token"];
  // The slash in "com.kovari/trelix" becomes an underscore in the folder name, as
  // `state_file_path` does for "../../etc".
  fs::path file = s.root / "data" / "KOVARI" / "com.kovari_trelix" / "wifi_state.json";
  auto saved = read_state_file(file);
  ASSERT_TRUE(saved);
  // The file keeps only the SHA-256 of the token, and the next check shows the raw token appears
  // nowhere in the text.
  EXPECT_EQ((*saved)["sessions"][0]["token_sha256"], sha256_hex(token));
  std::ifstream in(file);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.find(token), std::string::npos);
  // An `rfind` from position 0 is a starts-with test: the keys are in ascending order, with the
  // session list right after the revision.
  EXPECT_EQ(text.rfind("{\"applied_op_uuids\":[],\"comptes_jeton\":0,\"comptes_maj\":null,\"invitations_jeton\":0,"
                       "\"invitations_maj\":null,\"revision\":1,\"sessions\":[{",
                       0),
            0u);
  EXPECT_TRUE(text.ends_with("}],\"unconfirmed_mutations\":[]}"));
#ifndef _WIN32  // on Windows the profile folder's access rules keep it private
  // Group and other permission bits must all be clear, so only the owner can read the file.
  EXPECT_EQ(fs::status(file).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
#endif
  // Nothing but the state file is left in its folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);
}
