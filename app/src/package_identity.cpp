// The build's package kind and the release key it trusts, given by the build as the definitions
// CORVANTO_PACKAGE_KIND and CORVANTO_UPDATE_PUBKEY. The ordinary program and the image's program
// each compile this file with their own pair and otherwise link the same objects.
#include "app_config.hpp"

namespace corvanto::app::config {

std::string_view update_pubkey() { return CORVANTO_UPDATE_PUBKEY; }
std::string_view package_kind() { return CORVANTO_PACKAGE_KIND; }

}  // namespace corvanto::app::config
