#pragma once
// The follow-up of a pre-order collection: inside the collection's transaction, the drafts that
// close the new order when its deposit already pays it in full.
#include <expected>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "preorders/failure.hpp"
#include "records/command.hpp"

namespace corvanto::preorders {

std::expected<std::vector<records::EventDraft>, Failure> after_collect(
    SQLite::Database& conn, const records::Command& collect);

}  // namespace corvanto::preorders
