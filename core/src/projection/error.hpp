#pragma once
// Why one stored event could not be applied to the read tables. The caller's transaction is
// rolled back on any of these, so an event never stays stored without its rows.
#include <cstdint>
#include <string>
#include <variant>

#include <fmt/format.h>

#include "db/error.hpp"
#include "records/error.hpp"

namespace corvanto::projection {

struct ProjectionError {
  struct Db {
    db::Error error;
  };
  struct Payload {
    std::string event_type;
    std::int64_t epoch = 0;
    std::int64_t seq = 0;
    records::ReadError source;
  };
  struct MissingOrderId {
    std::string event_type;
    std::int64_t epoch = 0;
    std::int64_t seq = 0;
  };

  std::variant<Db, Payload, MissingOrderId> cause;

  ProjectionError(db::Error e) : cause(Db{std::move(e)}) {}
  ProjectionError(Payload p) : cause(std::move(p)) {}
  ProjectionError(MissingOrderId m) : cause(std::move(m)) {}

  // "db: …", "bad payload for <type> (epoch <e>, seq <s>): …", "<type> (epoch <e>, seq <s>) has no orderId"
  std::string display() const;
  // Names the case around its content, for logs meant for engineers.
  std::string debug() const;
};

}  // namespace corvanto::projection

template <>
struct fmt::formatter<corvanto::projection::ProjectionError> : fmt::formatter<std::string_view> {
  auto format(const corvanto::projection::ProjectionError& e, format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(e.display(), ctx);
  }
};
