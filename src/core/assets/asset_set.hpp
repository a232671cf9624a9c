#pragma once
// The embedded asset set: absolute path key -> Brotli-compressed bytes and content
// type. Identical files share one compressed copy. Entries are decompressed only
// when served; nothing is compressed at run time.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kovari::assets {

struct Entry {
  const char* path;          // "/index.html", "/icones/menu.svg", ...
  const char* content_type;  // "text/html; charset=utf-8", ...
  std::size_t offset;        // into the compressed blob
  std::size_t compressed_size;
  std::size_t original_size;
};

struct Asset {
  std::string content_type;
  std::string bytes;  // decompressed
};

class AssetSet {
 public:
  AssetSet(const unsigned char* blob, std::span<const Entry> sorted_entries) : blob_(blob), entries_(sorted_entries) {}

  /** The entry for an absolute path key, or nullptr. */
  const Entry* find(std::string_view path) const;
  /** The decompressed file for a path key; nothing when absent or undecodable. */
  std::optional<Asset> read(std::string_view path) const;
  /** Compressed bytes of an entry (shared between aliases). */
  std::span<const unsigned char> compressed(const Entry& e) const { return {blob_ + e.offset, e.compressed_size}; }
  std::span<const Entry> entries() const { return entries_; }

 private:
  const unsigned char* blob_;
  std::span<const Entry> entries_;
};

/** Decompresses one Brotli stream whose decoded size is known. */
std::optional<std::string> brotli_decompress(std::span<const unsigned char> data, std::size_t expected_size);

/** The user interface carried by the program (generated at build time from dist/). */
const AssetSet& embedded();

}  // namespace kovari::assets
