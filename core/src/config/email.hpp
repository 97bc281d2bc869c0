#pragma once
// The e-mail settings the back end reads itself.
#include <string>

#include <SQLiteCpp/Database.h>

#include "config/store.hpp"

namespace corvanto::config {

// "email.closeTo", trimmed: the one address a drawer-close report may go to; empty when unset.
Read<std::string> email_close_to(SQLite::Database& conn);

}  // namespace corvanto::config
