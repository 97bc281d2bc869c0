#pragma once
// One assistant tool call: the catalogue entry by its exact name, the person's permission, then
// the tool's one read wrapped in its answer. Nothing here writes.
#include <string>
#include <string_view>

#include <SQLiteCpp/Database.h>

#include "agent/mcp.hpp"
#include "agent/tools/catalogue.hpp"

namespace corvanto::agent::tools {

inline constexpr std::string_view kNoLongerActive =
    "The person this assistant acts as is no longer active, so it answers nothing. A venue manager can pair it "
    "again for someone who is.";

Answer call(SQLite::Database& conn, std::string_view staff_id, const std::string& name, const Json& args);
// Checks no permission; `call` is its only caller.
Answer run(SQLite::Database& conn, const std::string& name, const Json& args);

// The venue's tools for one message: the borrowed connection and the person the assistant acts for.
class VenueTools final : public mcp::Tools {
 public:
  VenueTools(SQLite::Database& conn, std::string staff_id) : conn_(conn), staff_id_(std::move(staff_id)) {}
  Json list() override { return tools::list(conn_, staff_id_); }
  std::expected<Json, std::string> call(const std::string& name, const Json& arguments) override {
    return tools::call(conn_, staff_id_, name, arguments);
  }

 private:
  SQLite::Database& conn_;
  std::string staff_id_;
};

}  // namespace corvanto::agent::tools
