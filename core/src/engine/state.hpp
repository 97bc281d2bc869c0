#pragma once
// What the engine lock guards: the one connection to the venue database, the venue epoch and the
// sequence counter, the statements and settings kept between commands and the holds the back
// office placed. A part of the Engine (engine_part.hpp) reaches it only through the lock.
#include <cstdint>
#include <memory>

#include <SQLiteCpp/Database.h>

#include "config/memo.hpp"
#include "db/statement_cache.hpp"
#include "engine/context.hpp"
#include "util/poison_mutex.hpp"

namespace corvanto::engine {

namespace orders {
class HeaderCache;
}
// Frees the kept order headers; defined with them, in the orders domain, which lies above this.
struct DropHeaderCache {
  void operator()(orders::HeaderCache* cache) const;
};

struct EngineState {
  SQLite::Database conn;
  std::int64_t epoch = 0;
  std::int64_t next_seq = 1;  // one more than the last seq stored in this epoch
  // Statements every command runs; declared after the connection so they are finalized first.
  db::StatementCache statements;
  // The settings its commands read, kept between them; held apart so that it stays put while the
  // state is moved, and dropped before the connection.
  std::unique_ptr<config::SettingsMemo> settings = std::make_unique<config::SettingsMemo>();
  // The order headers its commands read, kept between them (made by the first command; it hears
  // the settings memo's hook, so it is dropped before that).
  std::unique_ptr<orders::HeaderCache, DropHeaderCache> headers;
  PlacedHolds placed_holds;
};

using EngineLock = util::PoisonMutex<EngineState>;

}  // namespace corvanto::engine
