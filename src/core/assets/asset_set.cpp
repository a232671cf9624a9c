/*
 * Looks up embedded files by binary search over entries sorted by path, then decompresses the
 * entry's slice of the shared blob into a string of the size recorded for it.
 */
#include "core/assets/asset_set.hpp"

#include <brotli/decode.h>

#include <algorithm>

namespace kovari::assets {

const Entry* AssetSet::find(std::string_view path) const {
  // lower_bound needs entries_ sorted in byte-wise path order; with any other order a present path
  // can be missed.
  auto it = std::lower_bound(entries_.begin(), entries_.end(), path,
                             [](const Entry& e, std::string_view p) { return std::string_view(e.path) < p; });
  if (it == entries_.end() || std::string_view(it->path) != path) return nullptr;
  return &*it;
}

std::optional<Asset> AssetSet::read(std::string_view path) const {
  const Entry* e = find(path);
  if (!e) return std::nullopt;
  auto bytes = brotli_decompress(compressed(*e), e->original_size);
  if (!bytes) return std::nullopt;
  return Asset{e->content_type, std::move(*bytes)};
}

std::optional<std::string> brotli_decompress(std::span<const unsigned char> data, std::size_t expected_size) {
  std::string out(expected_size, '\0');
  // decoded goes in as the buffer's capacity and comes back as the bytes produced; any count other
  // than expected_size fails, so a truncated or altered entry gives nothing.
  std::size_t decoded = expected_size;
  if (expected_size == 0) {
    // An empty file still has a valid (tiny) stream; decode into a scratch byte.
    uint8_t scratch = 0;
    // A capacity of 1 gives the decoder somewhere to write; success still requires that zero bytes
    // came out.
    decoded = 1;
    if (BrotliDecoderDecompress(data.size(), data.data(), &decoded, &scratch) != BROTLI_DECODER_RESULT_SUCCESS ||
        decoded != 0)
      return std::nullopt;
    return std::string();
  }
  if (BrotliDecoderDecompress(data.size(), data.data(), &decoded, reinterpret_cast<uint8_t*>(out.data())) !=
          BROTLI_DECODER_RESULT_SUCCESS ||
      decoded != expected_size)
    return std::nullopt;
  return out;
}

}  // namespace kovari::assets
