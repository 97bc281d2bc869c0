#pragma once
// Applies one stored event to the read tables, inside the caller's open transaction and under the
// caller's lock. Master, replica and rebuild all go through here, so the same log gives the same
// rows everywhere.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <SQLiteCpp/Database.h>

#include "db/error.hpp"
#include "projection/error.hpp"
#include "records/codec.hpp"
#include "records/command.hpp"

namespace corvanto::projection {

// Opens no transaction and commits nothing: the caller's transaction decides, and rolls back on
// an error (statements already run for the event are not undone here). An unknown kind is logged
// and succeeds without a change; a kind without effect succeeds without even decoding.
std::expected<void, ProjectionError> apply(SQLite::Database& conn, const records::Event& event);
// The same for an event just appended with its payload written as `payload_text`, from
// `record` when its draft kept one (the arm of that record's kind then reads the record itself).
std::expected<void, ProjectionError> apply_written(SQLite::Database& conn,
                                                   const records::Event& event,
                                                   std::string_view payload_text,
                                                   const records::DraftedRecord& record = {});

// The JSON name of an enumeration value ("dine_in", "percent"), as the read tables store it.
template <records::DescribedEnum E>
std::string variant_name(E value) {
  return std::string(records::wire(value));
}

}  // namespace corvanto::projection
