#pragma once
// The kiosk's maintenance door: the typed code against the stored code record, the back-off after
// wrong codes, the door's file and one attempt's decision. Pure: the caller reads and writes the
// file and the setting, and supplies the time.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "records/codec.hpp"
#include "records/json_text.hpp"

namespace corvanto::kiosk_door {

// Seconds the door shuts for after this many wrong codes; none below five.
std::optional<std::uint32_t> lock_after(std::uint32_t misses);

// Whether the typed code (6 to 8 ASCII digits) opens the stored PIN record. A record of any other
// form, the older bare digest included, opens to nothing.
bool matches(std::string_view stored_record, std::string_view code);

// "kiosk-door.json".
struct DoorFile {
  std::uint32_t misses = 0;
  std::optional<std::int64_t> shut_until_unix;
  bool operator==(const DoorFile&) const = default;
};

constexpr auto describe(records::Tag<DoorFile>) {
  using namespace records;
  return record<DoorFile>("DoorFile", skip_unknown, field("misses", &DoorFile::misses),
                          field("shutUntilUnix", &DoorFile::shut_until_unix).omit_none());
}

// The file's text as the door reads it: no text (absent, unreadable, not UTF-8) starts afresh,
// text that is no door file starts one wrong code short of shutting.
DoorFile read_door_file(const std::optional<std::string>& text);

struct DoorOutcome {
  enum class Kind : std::uint8_t { opened, wrong, shut, no_code } kind = Kind::no_code;
  std::optional<std::uint32_t> shut_for_secs;  // "wrong"
  std::uint32_t seconds_left = 0;              // "shut"
  bool operator==(const DoorOutcome&) const = default;
};

// {"kind":"opened"}, {"kind":"wrong","shutForSecs":60|null}, {"kind":"shut","secondsLeft":N},
// {"kind":"noCode"}.
records::Json to_json(const DoorOutcome& outcome);

struct Attempt {
  DoorOutcome outcome;
  DoorFile file;  // what the file holds afterwards
};

// One attempt at `now_unix` with the door as `file` says and the setting's raw text (none: no
// row). The code is not looked at while the door is shut or has no code.
Attempt attempt(const DoorFile& file, const std::optional<std::string>& stored_record,
                std::string_view code, std::int64_t now_unix);

}  // namespace corvanto::kiosk_door
