#pragma once
// What the handlers that read the master's database share.
#include <cctype>
#include <expected>
#include <optional>
#include <shared_mutex>
#include <string>
#include <type_traits>
#include <utility>

#include <fmt/format.h>

#include "command_failure.hpp"
#include "db/error.hpp"
#include "dispatcher.hpp"
#include "engine/context.hpp"
#include "engine/engine.hpp"
#include "records/codec.hpp"
#include "replica/replica.hpp"
#include "util/time.hpp"

namespace corvanto::app::commands {

inline constexpr std::string_view kMasterOnly = "master-only operation";

// An id chosen elsewhere as one path segment of a request to a peer: anything but the unreserved
// characters is percent-encoded, so no id can reach another route.
inline std::string path_segment(std::string_view id) {
  std::string out;
  for (unsigned char c : id) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') out.push_back(static_cast<char>(c));
    else out += fmt::format("%{:02X}", c);
  }
  return out;
}

// The master's engine under the reader side of the runtime lock, or the failure a command gives
// before set-up, or on a replica, which has no engine of its own.
template <class Work>
Outcome with_master(AppState& state, Work&& work) {
  std::shared_lock lock(state.runtime_lock);
  auto engine = master_engine(state);
  if (!engine) {
    if (replica_side(state)) return std::unexpected(CommandFailure::internal(std::string(kMasterOnly)));
    return std::unexpected(CommandFailure::internal("device not set up"));
  }
  return std::forward<Work>(work)(*engine);
}

// A command only the master answers refuses on a replica before its own guards run: they would
// read the replica's copy of the staff, or its absent pairing, and refuse in other words.
inline std::expected<void, CommandFailure> master_side_first(AppState& state) {
  std::shared_lock lock(state.runtime_lock);
  if (replica_side(state)) return std::unexpected(CommandFailure::internal(std::string(kMasterOnly)));
  return {};
}

// The device's own database for a read: the master's under its engine lock, a replica's copy
// under the replica lock (taken after the runtime lock, never across a network wait).
template <class Work>
Outcome with_own_conn(AppState& state, Work&& work) {
  std::shared_lock lock(state.runtime_lock);
  if (auto engine = master_engine(state)) {
    auto guard = engine->lock();
    return std::forward<Work>(work)(guard->conn, &guard->statements, engine->wall_clock()());
  }
  if (auto side = replica_side(state))
    return side->store->with([&](replica::Replica& r) -> Outcome {
      return std::forward<Work>(work)(r.conn(), nullptr, util::system_now());
    });
  return std::unexpected(CommandFailure::internal("device not set up"));
}

// A read's failure as the page learns it: a database or engine failure is logged and becomes
// "internal error" (a refusal passes through); a failure the read made itself stands.
inline CommandFailure read_failure(db::Error error) { return from_database(std::move(error)); }
inline CommandFailure read_failure(engine::EngineError error) { return from_engine(std::move(error)); }
inline CommandFailure read_failure(CommandFailure failure) { return failure; }

// A read's answer: a described record (or a list or optional of them) in its own JSON form,
// nothing as null, anything else as JSON holds it.
template <class Result>
Outcome read_answer(Result&& result) {
  if (!result) return std::unexpected(read_failure(std::move(result.error())));
  using Value = typename std::remove_cvref_t<Result>::value_type;
  if constexpr (std::is_void_v<Value>)
    return AnswerText(nullptr);
  else if constexpr (std::is_same_v<Value, AnswerText>)
    return std::move(*result);
  else if constexpr (records::Codable<Value>)
    return AnswerText::of(*result);
  else
    return AnswerText(Json(std::move(*result)));
}

// One read on the master's connection, under the runtime's reader lock and the engine lock; the
// query answers a db::Result (or an engine Result) of something JSON can hold. A database failure
// is logged and the page learns only "internal error".
template <class Query>
Outcome with_device_conn(AppState& state, Query&& query) {
  return with_own_conn(state, [&](SQLite::Database& conn, db::StatementCache*, util::Instant) -> Outcome {
    return read_answer(std::forward<Query>(query)(conn));
  });
}

// A text column of this device's own row in its copy of the registry: none when the row or the
// value is missing; a failure to read is logged and becomes "internal error".
enum class OwnRegistryText { name, policy };
inline std::expected<std::optional<std::string>, CommandFailure> own_registry_text(
    AppState& state, const std::string& device_id, OwnRegistryText column) {
  const char* sql = column == OwnRegistryText::name ? "SELECT name FROM device_registry WHERE id = ?1"
                                                    : "SELECT policy FROM device_registry WHERE id = ?1";
  std::optional<std::string> text;
  auto read = with_own_conn(state, [&](SQLite::Database& conn, db::StatementCache*, util::Instant) -> Outcome {
    auto found = db::guard([&]() -> std::optional<std::string> {
      SQLite::Statement q(conn, sql);
      q.bind(1, device_id);
      if (!q.executeStep() || q.getColumn(0).isNull()) return std::nullopt;
      return q.getColumn(0).getString();
    });
    if (!found) return std::unexpected(from_database(std::move(found.error())));
    text = std::move(*found);
    return AnswerText(nullptr);
  });
  if (!read) return std::unexpected(std::move(read.error()));
  return text;
}

// The same read for a business date the caller may leave out: then it is today's, taken by the
// venue's business clock on the same connection under the same lock, so a roll-over between the
// two cannot split them.
template <class Query>
Outcome with_device_conn_on(AppState& state, const std::optional<std::string>& business_date,
                            Query&& query) {
  return with_own_conn(state, [&](SQLite::Database& conn, db::StatementCache* kept, util::Instant now) -> Outcome {
    std::string date;
    if (business_date) {
      date = *business_date;
    } else {
      db::StatementCache own;
      auto clock = engine::read_business_clock(conn, kept ? *kept : own);
      if (!clock) return std::unexpected(from_engine(std::move(clock.error())));
      date = clock->date_of(now);
    }
    return read_answer(std::forward<Query>(query)(conn, date));
  });
}

// The same read for a query that needs the present instant, taken from the engine's wall clock
// (which tests set).
template <class Query>
Outcome with_device_conn_now(AppState& state, Query&& query) {
  return with_own_conn(state, [&](SQLite::Database& conn, db::StatementCache*, util::Instant now) -> Outcome {
    return read_answer(std::forward<Query>(query)(conn, now));
  });
}

// A result as the page receives it: a record, or a list or option of records, in its own JSON
// form; anything else as JSON holds it.
template <class T>
AnswerText to_answer(const T& value) {
  if constexpr (std::is_same_v<T, AnswerText>)
    return value;
  else if constexpr (records::Codable<T>)
    return AnswerText::of(value);
  else
    return AnswerText(Json(value));
}

// A query whose result `to_answer` writes, for the read frames above.
template <class Query>
auto answering(Query query) {
  return [query = std::move(query)](auto&... on) -> db::Result<AnswerText> {
    auto result = query(on...);
    if (!result) return std::unexpected(std::move(result.error()));
    return to_answer(*result);
  };
}

// A query read with its arguments as given, after the read's connection, for the read frames
// above. The arguments are the handler's own and outlive the read.
template <class Query, class... Args>
auto reading(Query query, const Args&... args) {
  return [query, &args...](SQLite::Database& conn) { return query(conn, args...); };
}

// An argument's record, or the argument's decoding text.
template <records::Codable T>
std::expected<T, CommandFailure> record_arg(const CallContext& call, const Json& value, std::string_view key) {
  auto read = records::read<T>(value);
  if (!read)
    return std::unexpected(CommandFailure::internal(
        fmt::format("invalid args `{}` for command `{}`: {}", key, call.entry.name, read.error().text())));
  return std::move(*read);
}

// A write, or a read only the master may answer: one engine operation (it takes the engine lock
// itself) under the reader side of the runtime lock; "device not set up" before set-up. A refusal
// passes through; any other engine error is logged and hidden. A replica answers "master-only
// operation".
template <class Operation>
Outcome master_only(AppState& state, Operation&& operation) {
  return with_master(state, [&](engine::Engine& engine) -> Outcome {
    auto result = std::forward<Operation>(operation)(engine);
    if (!result) return std::unexpected(from_engine(std::move(result.error())));
    if constexpr (std::is_void_v<typename decltype(result)::value_type>)
      return AnswerText(nullptr);
    else
      return to_answer(*result);
  });
}

}  // namespace corvanto::app::commands
