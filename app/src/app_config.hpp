#pragma once
// The application's fixed configuration: identity, the main window and the content-security
// policy its pages are served with. Constants of the build; nothing changes them at run time.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvanto::app::config {

inline constexpr std::string_view kProductName = "Corvanto POS";
inline constexpr std::string_view kIdentifier = "com.corvanto.pos";
inline constexpr std::string_view kVersion = "0.7.0";
inline constexpr std::string_view kDescription =
    "Corvanto POS \u2014 offline-first restaurant point of sale";
inline constexpr std::string_view kPackageName = "corvanto-pos";

// The pages' own origin: the shell's URL scheme on one host.
inline constexpr std::string_view kScheme = "corvanto";
inline constexpr std::string_view kOrigin = "corvanto://localhost";

struct WindowConfig {
  std::string_view label;
  std::string_view url;
  std::string_view title;
  double width;
  double height;
  bool fullscreen;
  unsigned char background[4];  // RGBA
  bool resizable;
  bool decorations;
};

inline constexpr WindowConfig kMainWindow{
    "main", "index.html", kProductName, 1440.0, 900.0, true, {247, 244, 238, 255}, true, true};

// The production policy, directive by directive in its order; the only policy this program ever
// sends.
using Directive = std::pair<std::string, std::vector<std::string>>;
// Each window connects only where it needs to: every window to its own bridge, and only the
// windows that show camera views (main, display-cameras) also to their relay's WebSocket on
// loopback.
std::vector<Directive> production_policy(std::string_view window = {});

// Directives joined with "; ", sources with single spaces.
std::string policy_text(const std::vector<Directive>& policy);

// The addresses a page may open in the desktop's browser ("plugin:opener|open_url"): the maker's
// site, the delivery platform's partner portal, the account portal and its staging copy (each
// its root page and every page under it, over https), and the local development server. A
// pattern ending in "*" admits the pattern's text followed by anything; any other admits only
// itself. Addresses are compared in their parsed form, without user names.
inline constexpr std::string_view kOpenUrlPatterns[] = {
    "https://corvanto.com/",
    "https://corvanto.com/*",
    "https://partners.corvanto-delivery.com/",
    "https://partners.corvanto-delivery.com/*",
    "https://account.corvanto.com/",
    "https://account.corvanto.com/*",
    "https://account.staging.corvanto.com/",
    "https://account.staging.corvanto.com/*",
    "http://localhost:8787/*",
};

// The update feed the update check asks when given no address of its own.
inline constexpr std::string_view kUpdateEndpoint =
    "https://download.corvanto.com/corvanto-stable/latest.json";
// The feed addresses in the order they are asked; the static manifest of the stable channel.
inline constexpr std::string_view kUpdateEndpoints[] = {kUpdateEndpoint};
// The Base64 text of the release public key file the updater trusts, and the package kind
// ("appimage" or "unknown"). One small translation unit defines them (package_identity.cpp), so
// that the image's program is the same objects linked a second time with its own pair.
std::string_view update_pubkey();
std::string_view package_kind();

}  // namespace corvanto::app::config
