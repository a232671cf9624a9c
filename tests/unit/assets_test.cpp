/*
 * Checks the asset store and its responder against the small set returned by fixture_assets, then
 * checks the embedded interface against the built files on disk. find gives an entry's offset and
 * original size within the compressed data, and read decompresses it and attaches a content type.
 * respond wraps read into a status, a body and headers. Entries with identical content point at
 * the same offset, so comparing offsets shows that one compressed copy is shared.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/app_config.hpp"
#include "core/assets/asset_responder.hpp"
#include "core/assets/asset_set.hpp"

namespace kovari::test_fixtures {
const assets::AssetSet& fixture_assets();
}

using namespace kovari;

TEST(AssetSet, DecompressesEntriesAndSharesIdenticalFiles) {
  const auto& set = test_fixtures::fixture_assets();
  auto a = set.find("/a.txt");
  auto b = set.find("/sub/b.txt");
  ASSERT_TRUE(a && b);
  // Equal offsets mean both keys index one compressed copy, yet read must still return the full
  // bytes under each key.
  EXPECT_EQ(a->offset, b->offset) << "identical files share one compressed copy";
  EXPECT_EQ(set.read("/a.txt")->bytes, "same bytes\n");
  EXPECT_EQ(set.read("/sub/b.txt")->bytes, "same bytes\n");
  EXPECT_EQ(set.read("/sub/app.js")->content_type, "text/javascript; charset=utf-8");
  // A zero-length entry is still found and read as an empty string, unlike a missing key, which
  // reads as no value.
  auto empty = set.read("/empty.json");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->bytes, "");
  // Lookup is an exact, case-sensitive match on the full key with its leading slash: relative
  // keys, folder names with or without a trailing slash and dot-dot segments are not normalised,
  // so each of them misses.
  for (const char* missing : {"", "a.txt", "/A.txt", "/sub", "/sub/", "/nope", "/sub/../a.txt"})
    EXPECT_FALSE(set.read(missing)) << missing;
}

TEST(AssetSet, CorruptStreamIsNotServed) {
  const unsigned char junk[] = {0xff, 0xff, 0xff, 0xff};
  // The second argument is the expected decompressed size, and a stream that cannot be decoded
  // yields no value rather than partial output.
  EXPECT_FALSE(assets::brotli_decompress(junk, 10));
  const auto& set = test_fixtures::fixture_assets();
  auto e = set.find("/a.txt");
  // A valid stream checked against a size one byte larger than recorded is refused too, so the
  // output length must match original_size exactly.
  EXPECT_FALSE(assets::brotli_decompress(set.compressed(*e), e->original_size + 1)) << "size mismatch is refused";
}

TEST(AssetResponder, StartPageGetsThePolicyOtherFilesDoNot) {
  const auto& set = test_fixtures::fixture_assets();
  // The root path is answered with the bytes of /index.html, and only that page carries the policy
  // header passed in.
  auto page = assets::respond(set, "/", config::kContentSecurityPolicy);
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.body, set.read("/index.html")->bytes);
  // Returns the value of the first header with exactly this name, or an empty string, so an empty
  // result also stands for an absent header.
  auto has = [](const assets::AssetResponse& r, const std::string& name) {
    for (auto& [n, v] : r.headers)
      if (n == name) return v;
    return std::string();
  };
  EXPECT_EQ(has(page, "Content-Security-Policy"), config::kContentSecurityPolicy);
  EXPECT_EQ(has(page, "Content-Type"), "text/html; charset=utf-8");

  auto script = assets::respond(set, "/sub/app.js", config::kContentSecurityPolicy);
  EXPECT_EQ(script.status, 200);
  EXPECT_EQ(has(script, "Content-Type"), "text/javascript; charset=utf-8");
  EXPECT_EQ(has(script, "Content-Security-Policy"), "");

  // A key the set does not hold gives status 404.
  EXPECT_EQ(assets::respond(set, "/absent.js", config::kContentSecurityPolicy).status, 404);
}

// The real embedded user interface: every file of dist/ is carried byte for byte.
TEST(EmbeddedUi, MatchesTheBuiltFilesAndSharesTheLogoAliases) {
  const auto& set = assets::embedded();
  namespace fs = std::filesystem;
  // KOVARI_DIST_DIR is supplied by the build as the folder of built interface files, and every
  // regular file under it must be in the set.
  const fs::path dist = KOVARI_DIST_DIR;
  size_t files = 0;
  for (const auto& e : fs::recursive_directory_iterator(dist)) {
    if (!e.is_regular_file()) continue;
    ++files;
    // The key is the path relative to dist with forward slashes and a leading slash, so
    // dist/assets/x.js becomes /assets/x.js.
    const std::string key = "/" + fs::relative(e.path(), dist).generic_string();
    auto asset = set.read(key);
    ASSERT_TRUE(asset) << key;
    std::ifstream in(e.path(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(asset->bytes, ss.str()) << key;
  }
  // Together with every file being found, equal counts mean the set holds nothing beyond dist.
  EXPECT_EQ(files, set.entries().size());
  auto png = set.find("/icon-512.png"), logo = set.find("/medias/logos/logo-trelix-512.png");
  auto svg = set.find("/favicon.svg"), hdr = set.find("/medias/logos/logo-trelix-hdr.svg");
  ASSERT_TRUE(png && logo && svg && hdr);
  // Files with identical content under two names share one compressed copy.
  EXPECT_EQ(png->offset, logo->offset);
  EXPECT_EQ(svg->offset, hdr->offset);
  EXPECT_EQ(set.read("/icon-512.png")->bytes, set.read("/medias/logos/logo-trelix-512.png")->bytes);
  EXPECT_EQ(set.read("/index.html")->content_type, "text/html; charset=utf-8");
}

// The embedded set holds the page, its style sheet, its small entry script (it
// paints the loading text), the interface script the entry loads next, the two
// scripts the documents load on demand (the PDF renderer and its fonts), the
// icons, the logos and the release record: 68 entries.
TEST(EmbeddedUi, HoldsTheBundleAndTwoOnDemandScripts) {
  const auto& set = assets::embedded();
  EXPECT_EQ(set.entries().size(), 68u);
  std::vector<std::string> scripts;
  for (const auto& e : set.entries()) {
    const std::string key = e.path;
    // Keeps keys that start with /assets/ and end with .js; rfind from position 0 acts as a prefix
    // test, and the size check keeps compare from starting before the string.
    if (key.rfind("/assets/", 0) == 0 && key.size() > 3 && key.compare(key.size() - 3, 3, ".js") == 0)
      scripts.push_back(key);
  }
  // Four scripts: one index- entry script, one start- interface script, so two others loaded on
  // demand.
  ASSERT_EQ(scripts.size(), 4u);
  const auto bundles = std::count_if(scripts.begin(), scripts.end(),
                                     [](const std::string& k) { return k.rfind("/assets/index-", 0) == 0; });
  EXPECT_EQ(bundles, 1) << "one entry script";
  const auto interface_scripts = std::count_if(scripts.begin(), scripts.end(),
                                               [](const std::string& k) { return k.rfind("/assets/start-", 0) == 0; });
  EXPECT_EQ(interface_scripts, 1) << "one interface script, and two scripts loaded on demand";
}
