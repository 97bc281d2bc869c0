/*
 * Decides one try at a code door from the stored miss record, the stored code record and the
 * current time, and returns both the outcome and the record to keep next. It does no storage of
 * its own: the caller passes in what read_door_file made of the saved text and has to save the
 * returned record, or misses would not add up. An outcome can then be turned into JSON.
 */
#include "engine/kiosk/door.hpp"

#include <algorithm>
#include <limits>

#include "pin/pin.hpp"
#include "util/digest.hpp"

namespace corvanto::kiosk_door {

std::optional<std::uint32_t> lock_after(std::uint32_t misses) {
  constexpr std::uint32_t kFirstShut = 60, kLongestShut = 3600;
  if (misses < 5) return std::nullopt;
  // The doubling count is capped before the shift, so no count can overflow it.
  const std::uint32_t doublings = std::min<std::uint32_t>(misses - 5, 16);
  // The fifth miss shuts for 60 seconds, the sixth for 120, the tenth for 1920; the eleventh would
  // give 3840 and is held at 3600.
  return std::min<std::uint64_t>(std::uint64_t{kFirstShut} << doublings, kLongestShut);
}

bool matches(std::string_view stored_record, std::string_view code) {
  if (code.size() < 6 || code.size() > 8) return false;
  if (!std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  if (!pin::parse(stored_record)) return false;
  // The stored record is made over the SHA-256 hex of the code, so the code is digested before it
  // is verified.
  return pin::verify(stored_record, util::sha256_hex(code));
}

DoorFile read_door_file(const std::optional<std::string>& text) {
  if (!text) return {};
  auto file = records::read_text<DoorFile>(*text);
  // An unreadable record starts at 4 misses, so the next wrong code already shuts the door; absent
  // text starts at 0.
  if (!file) return DoorFile{.misses = 4};
  return *file;
}

records::Json to_json(const DoorOutcome& outcome) {
  using Kind = DoorOutcome::Kind;
  switch (outcome.kind) {
    case Kind::opened:
      return {{"kind", "opened"}};
    case Kind::wrong:
      return {{"kind", "wrong"},
              {"shutForSecs", outcome.shut_for_secs ? records::Json(*outcome.shut_for_secs) : records::Json(nullptr)}};
    case Kind::shut:
      return {{"kind", "shut"}, {"secondsLeft", outcome.seconds_left}};
    case Kind::no_code:
      break;
  }
  return {{"kind", "noCode"}};
}

Attempt attempt(const DoorFile& file, const std::optional<std::string>& stored_record,
                std::string_view code, std::int64_t now_unix) {
  using Kind = DoorOutcome::Kind;
  // Tested before the code, so even the right one is refused while shut. The record comes back
  // unchanged: such tries neither count nor lengthen the wait.
  if (file.shut_until_unix && *file.shut_until_unix > now_unix) {
    const auto left = *file.shut_until_unix - now_unix;
    const auto capped = std::min<std::int64_t>(left, std::numeric_limits<std::uint32_t>::max());
    return {{.kind = Kind::shut, .seconds_left = static_cast<std::uint32_t>(capped)}, file};
  }
  if (!stored_record || stored_record->empty()) return {{.kind = Kind::no_code}, file};
  if (matches(*stored_record, code)) return {{.kind = Kind::opened}, DoorFile{}};
  DoorFile next;
  // Stays at the maximum instead of wrapping to 0, which would lift the lock.
  next.misses = file.misses == std::numeric_limits<std::uint32_t>::max() ? file.misses : file.misses + 1;
  const auto shut = lock_after(next.misses);
  if (shut) next.shut_until_unix = now_unix + *shut;
  return {{.kind = Kind::wrong, .shut_for_secs = shut}, next};
}

}  // namespace corvanto::kiosk_door
