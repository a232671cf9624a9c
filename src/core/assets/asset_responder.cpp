/*
 * Answers one web-view request from the embedded set: an empty path or "/" means the start page,
 * and a path the set cannot find or decode becomes a 404 with a French plain-text message.
 */
#include "core/assets/asset_responder.hpp"

namespace kovari::assets {

AssetResponse respond(const AssetSet& set, std::string_view path, std::string_view content_security_policy) {
  AssetResponse r;
  if (path.empty() || path == "/") path = "/index.html";
  auto asset = set.read(path);
  if (!asset) {
    r.content_type = "text/plain; charset=utf-8";
    r.body = "Fichier introuvable : " + std::string(path);
    r.headers = {{"Content-Type", r.content_type}};
    return r;
  }
  r.status = 200;
  r.content_type = asset->content_type;
  r.body = std::move(asset->bytes);
  r.headers = {{"Content-Type", r.content_type}, {"X-Content-Type-Options", "nosniff"}};
  // A prefix test, so "text/html; charset=utf-8" also gets the policy and the no-cache header.
  if (r.content_type.rfind("text/html", 0) == 0) {
    r.headers.emplace_back("Content-Security-Policy", std::string(content_security_policy));
    r.headers.emplace_back("Cache-Control", "no-cache");
  }
  return r;
}

}  // namespace kovari::assets
