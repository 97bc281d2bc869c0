#pragma once
// What a self-service kiosk may ask of the main terminal.
#include <expected>
#include <string_view>

#include <SQLiteCpp/Database.h>

#include "engine/error.hpp"
#include "records/command.hpp"
#include "records/rejection.hpp"

namespace corvanto::engine {

// Admits the few kinds a kiosk may send, stamped with the actor "kiosk" and the kiosk's own id.
std::expected<records::Command, records::Rejection> admit_kiosk(records::Command command,
                                                                std::string_view kiosk_device_id);

// The kiosk rules a kiosk's admitted command must also meet before its handler runs.
Result<void> kiosk_ceiling(SQLite::Database& conn, const records::Command& command);

}  // namespace corvanto::engine
