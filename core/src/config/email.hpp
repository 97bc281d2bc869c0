#pragma once
// The e-mail settings the back end reads itself.
#include <optional>
#include <string>

#include <SQLiteCpp/Database.h>
#include <nlohmann/json.hpp>

#include "config/store.hpp"

namespace corvanto::config {

// "email.closeTo", trimmed: the one address a drawer-close report may go to; empty when unset.
Read<std::string> email_close_to(SQLite::Database& conn);

// The `url` of "email.transport": the address of the web mail service the venue sends through,
// the only origin its saved key may go to. None when unset, not a JSON object or without a text.
Read<std::optional<std::string>> email_service_url(SQLite::Database& conn);

// "email.transport" as stored: none when unset or not a JSON object.
Read<std::optional<nlohmann::json>> email_transport(SQLite::Database& conn);

}  // namespace corvanto::config
