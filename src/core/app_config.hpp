#pragma once
// Fixed application configuration handed to the window shell once at start.
#include <string_view>

namespace kovari::config {

inline constexpr std::string_view kProductName = "KOVARI Trelix";
inline constexpr std::string_view kVersion = "1.0.1";
inline constexpr std::string_view kIdentifier = "com.kovari.trelix";
inline constexpr std::string_view kWindowLabel = "main";
inline constexpr std::string_view kWindowTitle = "KOVARI Trelix";
inline constexpr std::string_view kStartPage = "/index.html";
inline constexpr int kInitialWidth = 1200;
inline constexpr int kInitialHeight = 800;
inline constexpr int kMinWidth = 360;
inline constexpr int kMinHeight = 560;

// The web view's own origin. Its scheme, host and data folder key the stored
// IndexedDB and localStorage: never change them, or the user's data seems gone.
inline constexpr std::string_view kScheme = "kovari";
inline constexpr std::string_view kHost = "app";
inline constexpr std::string_view kOrigin = "kovari://app";

// The browser shell's own origin (Windows, where the window is the browser in
// application mode): http://127.0.0.1:47815, a secure context. The port keys the
// stored data like the scheme above: never change it. Distinct from the LAN ports
// (47820 and the nine after it).
inline constexpr unsigned short kBrowserShellPort = 47815;

// Policy added to every HTML page the shell serves. The bridge is a script
// message handler (no network origin), so connect-src needs only the page's own
// origin and the loopback addresses.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self' 'unsafe-inline' 'unsafe-eval' data: blob:; "
    "img-src 'self' data: blob:; "
    "font-src 'self' data:; "
    "connect-src 'self' kovari://app http://127.0.0.1:* http://localhost:*";

}  // namespace kovari::config
