// Join requests on the master, in memory only. The engine lock and the list's lock are never
// held together, and change signals are sent once the list's lock is released.
#include "engine/devices/join_requests.hpp"
#include "engine/devices/devices.hpp"

#include <algorithm>

#include <SQLiteCpp/Statement.h>

#include "util/digest.hpp"
#include "util/try.hpp"
#include "util/utf8.hpp"

namespace corvanto::engine {

namespace {

using namespace std::chrono_literals;
using Status = JoinRequest::Status;

// Carries a device's request to join from its arrival, through a staff answer, to a grant that
// works once. request_join queues a pending entry, answer_join_request approves or refuses it,
// join_request_status tells the asking device how it stands, and redeem_join_grant lets pairing
// spend the grant. They share one locked list, and each sweeps it right after locking, so expiry
// needs no timer and the code that follows sees only entries still alive.
constexpr std::size_t kJoinIdBytes = 32;
constexpr std::size_t kJoinNameMaxChars = 64;
constexpr std::size_t kJoinInstallIdMaxBytes = 64;

bool joinable_role(std::string_view role) {
  return role == "terminal" || role == "kds" || role == "display" || role == "kiosk";
}

// Counted from the stamp, which an answer resets: a request has 120 seconds to be answered, and
// the answer stays readable for 60 more. A redeemed grant has a lifetime of 0, so the next sweep
// drops it whatever its age.
std::chrono::seconds lifetime_of(const JoinRequest& request) {
  switch (request.status) {
    case Status::pending: return 120s;
    case Status::refused: return 60s;
    case Status::approved: return request.redeemed ? 0s : 60s;
  }
  return 0s;
}

// Drops every request whose whole seconds since its stamp have reached its lifetime.
void sweep(std::vector<JoinRequest>& requests, std::chrono::steady_clock::time_point now) {
  std::erase_if(requests, [&](const JoinRequest& request) {
    // A stamp later than now counts as age 0, since now is read before the lock is taken and
    // another thread may stamp an entry in between. A pending entry 119.9 seconds old counts as
    // 119 and stays; at 120 it goes.
    const auto age = now > request.stamp
                         ? std::chrono::duration_cast<std::chrono::seconds>(now - request.stamp)
                         : 0s;
    return age >= lifetime_of(request);
  });
}

// A blank or over-long id is treated as no id at all; the request itself still goes ahead.
std::optional<std::string> trimmed_install_id(const std::optional<std::string>& given) {
  if (!given) return std::nullopt;
  std::string trimmed(util::utf8::trim(*given));
  if (trimmed.empty() || trimmed.size() > kJoinInstallIdMaxBytes) return std::nullopt;
  return trimmed;
}

}  // namespace

Result<std::string> Devices::request_join(const JoinRequestBody& body, std::string_view cert_sha256,
                                         std::string_view from) {
  if (!joinable_role(body.role))
    return std::unexpected(invariant("role must be terminal, kds, display or kiosk"));
  const std::string name(util::utf8::trim(body.device_name));
  if (name.empty() || util::utf8::char_count(name) > kJoinNameMaxChars)
    return std::unexpected(invariant("a device name of 1 to 64 characters"));
  const auto install_id = trimmed_install_id(body.install_id);
  // Naming an installation proves nothing, as install ids are no secret: only a request holding
  // the token of that installation's device comes back as it; any other joins as a new device.
  bool rejoining = false;
  if (install_id && body.device_token) {
    // The guard ends with this block, so the engine lock is released before the list is locked
    // below. A database error returns here, with nothing queued.
    auto guard = lock();
    rejoining = TRY(db::guard([&] {
      SQLite::Statement q(guard->conn,
                          "SELECT EXISTS(SELECT 1 FROM device_registry WHERE install_id = ?1 AND active = 1 "
                          "AND role NOT IN ('master', 'agent') AND lan_token_hash = ?2)");
      q.bind(1, *install_id);
      q.bind(2, util::sha256_hex(*body.device_token));
      q.executeStep();
      return q.getColumn(0).getInt() != 0;
    }));
  }
  std::string id = random_hex(kJoinIdBytes);
  {
    const auto now = devices_.clock();
    auto requests = devices_.join_requests.lock();
    // Expired entries go first, or they would still count against both limits below.
    sweep(*requests, now);
    // A device that asks again replaces its earlier request; one asking from another address
    // naming the same installation may be a stranger, so both wait and staff see both addresses.
    if (install_id)
      std::erase_if(*requests, [&](const JoinRequest& r) {
        // Stored ids are kept as sent, so they are trimmed again to compare. Status is not looked
        // at: an approved request not yet redeemed goes too, and its grant with it.
        return r.address == from && trimmed_install_id(r.install_id) == install_id;
      });
    const auto pending = [](const JoinRequest& r) { return r.status == Status::pending; };
    // Answered entries take no place: with 4 pending a fifth is turned away, while 3 pending and 2
    // approved leave room for one more.
    if (static_cast<std::size_t>(std::ranges::count_if(*requests, pending)) >= kMaxPendingJoinRequests)
      return std::unexpected(illegal_state(
          "the main computer has too many devices waiting to join — try again in a few minutes"));
    // One address does not take every place.
    if (!from.empty() &&
        static_cast<std::size_t>(std::ranges::count_if(*requests, [&](const JoinRequest& r) {
          // Callers without an address skip this test, as they would otherwise all share one
          // allowance of two.
          return pending(r) && r.address == from;
        })) >= kMaxPendingJoinRequestsPerAddress)
      return std::unexpected(illegal_state("this address already has devices waiting to join — try again in a few minutes"));
    JoinRequest request;
    request.id = id;
    request.device_name = name;
    request.role = body.role;
    request.platform = body.platform;
    request.form_factor = body.form_factor;
    request.install_id = body.install_id;
    request.cert_sha256 = util::utf8::ascii_lower(cert_sha256);
    request.address = from;
    request.stamp = now;
    request.rejoining = rejoining;
    requests->push_back(std::move(request));
  }
  announce_join_requests_changed();
  return id;
}

Result<void> Devices::answer_join_request(std::string_view request_id, bool allow,
                                         std::optional<bool> personal) {
  {
    const auto now = devices_.clock();
    auto requests = devices_.join_requests.lock();
    sweep(*requests, now);
    auto it = std::ranges::find_if(*requests, [&](const JoinRequest& r) {
      // Of two approvers answering the same request, the second finds nothing here and cannot
      // overturn the first.
      return r.id == request_id && r.status == Status::pending;
    });
    if (it == requests->end())
      return std::unexpected(reject(records::RejectionCode::NotFound,
                                    "that request has expired or was already answered"));
    if (allow) {
      it->status = Status::approved;
      // The grant is separate from the id: the id only reads the request's state, while the grant
      // is what pairing accepts as a code.
      it->grant = random_hex(kJoinIdBytes);
    } else {
      it->status = Status::refused;
    }
    it->redeemed = false;
    it->personal = personal;
    // Without a new stamp, a request answered after 110 seconds would already be past the 60 an
    // answer lives, and the next sweep would drop it before the device saw it.
    it->stamp = now;
  }
  announce_join_requests_changed();
  return {};
}

JoinRequestStatus Devices::join_request_status(std::string_view request_id) {
  const auto now = devices_.clock();
  auto requests = devices_.join_requests.lock();
  sweep(*requests, now);
  auto it = std::ranges::find_if(*requests, [&](const JoinRequest& r) { return r.id == request_id; });
  // An unknown id, an expired request and a redeemed one all look alike here.
  if (it == requests->end()) return {JoinState::gone, std::nullopt};
  switch (it->status) {
    case Status::pending: return {JoinState::pending, std::nullopt};
    case Status::refused: return {JoinState::refused, std::nullopt};
    case Status::approved: return {JoinState::approved, it->grant};
  }
  return {JoinState::gone, std::nullopt};
}

std::vector<JoinRequestView> Devices::pending_join_requests() {
  const auto now = devices_.clock();
  auto requests = devices_.join_requests.lock();
  sweep(*requests, now);
  std::vector<JoinRequestView> views;
  for (const auto& r : *requests)
    if (r.status == Status::pending)
      views.push_back({r.id, r.device_name, r.role, r.platform, r.form_factor, r.cert_sha256, r.rejoining,
                       r.address.empty() ? std::nullopt : std::optional<std::string>(r.address)});
  return views;
}

std::optional<JoinGrant> Devices::redeem_join_grant(std::string_view grant) {
  const auto now = devices_.clock();
  auto requests = devices_.join_requests.lock();
  sweep(*requests, now);
  auto it = std::ranges::find_if(*requests, [&](const JoinRequest& r) {
    // A pending or refused entry has an empty grant; the tests for status and emptiness keep an
    // empty code from matching one.
    return r.status == Status::approved && !r.redeemed && !r.grant.empty() && r.grant == grant;
  });
  if (it == requests->end()) return std::nullopt;
  // Marked under the same lock that found it, so two requests presenting one grant cannot both
  // succeed.
  it->redeemed = true;
  return JoinGrant{it->role, it->personal, it->rejoining};
}

}  // namespace corvanto::engine
