#include "page_ports.hpp"

#include <string>
#include <vector>

#include "backoffice/client.hpp"
#include "commands/master.hpp"
#include "config/cameras.hpp"
#include "config/intake.hpp"
#include "config/store.hpp"
#include "records/json_text.hpp"
#include "secret_store.hpp"

namespace corvanto::app {

namespace {

// The saved addresses, as stored; what cannot be read is left out.
std::vector<std::string> saved_addresses(AppState& state) {
  std::vector<std::string> out;
  (void)commands::with_own_conn(state, [&](SQLite::Database& conn, db::StatementCache*, util::Instant) -> Outcome {
    if (auto bridge = corvanto::config::intake_bridge_url(conn); bridge && *bridge) out.push_back(**bridge);
    if (auto restreamer = corvanto::config::venue_restreamer(conn); restreamer && *restreamer) out.push_back(**restreamer);
    return Json(nullptr);
  });
  if (auto held = state.secrets().get(backoffice::kPairingKey); held && *held)
    if (auto pairing = backoffice::Pairing::from_json(**held)) out.push_back(pairing->base_url);
  return out;
}

}  // namespace

ThisMachinePorts saved_page_ports(AppState& state) {
  return [&state](std::uint16_t port) {
    for (const auto& address : saved_addresses(state)) {
      const auto parsed = parse_url(address);
      if (parsed && parsed->port == port && names_this_machine(parsed->host)) return true;
    }
    return false;
  };
}

}  // namespace corvanto::app
