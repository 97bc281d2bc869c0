#pragma once
// Handlers a test puts in place of the engine's own: each returns the drafts the test gives it,
// and every command handed over is kept. Give `dispatch()` to the engine (`Venue::start_engine`);
// the stand-ins must outlive it.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/engine.hpp"

namespace corvanto::support {

using Drafts = std::vector<records::EventDraft>;

class StandIns {
 public:
  using Handler = std::function<engine::Result<Drafts>(SQLite::Database&, const records::Command&)>;

  void on(std::string kind, Handler handler) { handlers_[std::move(kind)] = std::move(handler); }
  // A handler that returns one draft of `event_kind` whose payload is the command's payload.
  void echo(std::string kind, std::string event_kind) {
    on(std::move(kind), [event_kind](SQLite::Database&, const records::Command& c) {
      return engine::Result<Drafts>(Drafts{{event_kind, std::nullopt, c.payload}});
    });
  }

  engine::Dispatch dispatch() {
    return [this](engine::Context& ctx) -> engine::Result<Drafts> {
      dispatched.push_back(ctx.command);
      last_business_date = ctx.business_date;
      auto it = handlers_.find(ctx.command.type);
      if (it == handlers_.end())
        return std::unexpected(engine::reject(records::RejectionCode::NotFound,
                                              "unknown command type: " + ctx.command.type));
      return it->second(ctx.conn, ctx.command);
    };
  }

  std::vector<records::Command> dispatched;
  std::string last_business_date;

 private:
  std::map<std::string, Handler> handlers_;
};

// A command as a device sends it, with stand-in ids for what the test does not name.
inline records::Command command(std::string kind, std::string command_id = "c-1",
                                std::string device_id = "dev-1", std::string staff_id = "s-1",
                                records::Json payload = records::Json::object()) {
  return records::Command{std::move(command_id), std::move(kind), std::move(device_id),
                          std::move(staff_id), "2026-01-01T00:00:00.000Z", std::move(payload)};
}

}  // namespace corvanto::support
