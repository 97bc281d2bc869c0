/*
 * Sends each command the engine dispatches to a handler looked up by command type, after recording
 * the command. A test registers handlers, passes commands to engine(), then reads the recorded
 * commands or the database rows. Handlers, clock and records live in the fixture rather than in
 * the engine, so they carry over when reopen() builds a new engine on the same database.
 */
#pragma once
// An engine over a fresh venue database, with a wall clock the test moves and stand-in handlers
// that return the drafts a test gives them.
#include <functional>
#include <map>
#include <memory>

#include "db/fresh_db.hpp"
#include "engine/engine.hpp"
#include "util/time.hpp"

namespace corvanto::enginetest {

using Drafts = std::vector<records::EventDraft>;
using Handler = std::function<engine::Result<Drafts>(SQLite::Database&, const records::Command&)>;

class EngineFixture {
 public:
  EngineFixture() { reopen(); }

  // The old engine is released first, so that this fixture does not hold two engines on one
  // database.
  void reopen() {
    engine_.reset();
    engine::EngineOptions options;
    // The callbacks capture this, so the fixture must stay at its address while the engine lives.
    // The clock is read at each call, so set_now takes effect without a reopen.
    options.now = [this] { return now_; };
    options.dispatch = [this](engine::Context& ctx) -> engine::Result<Drafts> {
      // Recorded before the lookup, so commands with no handler are counted too.
      dispatched_.push_back(ctx.command);
      last_business_date_ = ctx.business_date;
      auto it = handlers_.find(ctx.command.type);
      if (it == handlers_.end())
        return std::unexpected(engine::reject(records::RejectionCode::NotFound,
                                              "unknown command type: " + ctx.command.type));
      return it->second(ctx.conn, ctx.command);
    };
    auto created = engine::Engine::create(db_.open(), std::move(options));
    if (!created) throw std::runtime_error(created.error().display());
    engine_ = std::move(*created);
  }

  engine::Engine& engine() { return *engine_; }
  const dbtest::FreshDb& db() const { return db_; }

  // The text must be a valid time, as the parsed value is used without a check.
  void set_now(std::string_view rfc3339) { now_ = *util::parse_rfc3339(rfc3339); }
  void on(std::string kind, Handler handler) { handlers_[std::move(kind)] = std::move(handler); }
  // A handler that returns one draft of `event_kind` whose payload is the command's payload.
  void echo(std::string kind, std::string event_kind) {
    // The event kind is captured by value, because the handler outlives this call.
    on(std::move(kind), [event_kind](SQLite::Database&, const records::Command& c) {
      return engine::Result<Drafts>(Drafts{{event_kind, std::nullopt, c.payload}});
    });
  }

  static records::Command command(std::string kind, std::string command_id = "c-1",
                                  std::string device_id = "dev-1", std::string staff_id = "s-1",
                                  records::Json payload = records::Json::object()) {
    return records::Command{std::move(command_id), std::move(kind), std::move(device_id),
                            std::move(staff_id), "2026-01-01T00:00:00.000Z", std::move(payload)};
  }

  std::vector<std::vector<std::string>> rows(const std::string& sql) {
    return engine_->with_conn([&](SQLite::Database& conn) { return dbtest::rows(conn, sql); });
  }
  void exec(const std::string& sql) {
    engine_->with_conn([&](SQLite::Database& conn) { conn.exec(sql); });
  }

  std::vector<records::Command> dispatched_;
  std::string last_business_date_;

 private:
  dbtest::FreshDb db_;
  util::Instant now_ = *util::parse_rfc3339("2026-03-14T12:00:00.125Z");
  std::map<std::string, Handler> handlers_;
  // Declared last and so destroyed first, while the clock, handlers and database it uses still
  // exist.
  std::shared_ptr<engine::Engine> engine_;
};

}  // namespace corvanto::enginetest
