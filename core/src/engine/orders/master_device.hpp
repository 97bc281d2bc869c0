#pragma once
// Whether a command came from the venue's master device.
#include <SQLiteCpp/Database.h>

#include "records/command.hpp"

namespace corvanto::engine::orders {

// True for the device id "master" or the id stored as "master_device_id"; a missing row or a
// failed read answers false and never fails the command.
bool closed_on_master(SQLite::Database& conn, const records::Command& command);

}  // namespace corvanto::engine::orders
