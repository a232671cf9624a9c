#pragma once
// How the window shell answers a request of its web view for an embedded file.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/assets/asset_set.hpp"

namespace kovari::assets {

struct AssetResponse {
  int status = 404;  // 200 or 404
  std::string content_type;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;  // Content-Type included
};

/**
 * Answers a request path ("/", "/index.html", "/assets/x.js", "/icones/menu.svg"):
 * "/" stands for the start page; HTML pages get the content-security policy.
 */
AssetResponse respond(const AssetSet& set, std::string_view path, std::string_view content_security_policy);

}  // namespace kovari::assets
