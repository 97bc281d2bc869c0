#pragma once
// Stock figures travel as exact JSON integers, so a command whose events take an on-hand or a
// reservation to 2^53 or past it either way is refused. The figures are judged where they are
// written: each write of a figure notes one it left outside the range on the watch the engine
// holds around a command's events, so no command pays for a scan of every unit. A rebuild
// replays without a watch: what was stored is applied as it was.
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

namespace corvanto::stock {

class RangeWatch {
 public:
  explicit RangeWatch(SQLite::Database& conn);
  ~RangeWatch();
  RangeWatch(const RangeWatch&) = delete;
  RangeWatch& operator=(const RangeWatch&) = delete;

  // Whether a write on the connection, while this was alive, left a figure it changed outside.
  bool left_range() const { return left_; }

  // Runs a write of one unit's figures whose statement returns them (on-hand, then reserved), and
  // notes a unit left with either outside on the connection's watch; `changed` is false for a
  // write that added nothing, which leaves a unit that was already outside as it was. Whether a
  // row was written.
  // Throws as SQLiteCpp does; callers run it inside db::guard.
  static bool write(SQLite::Database& conn, SQLite::Statement& figure_write, bool changed = true);

 private:
  static RangeWatch*& current();
  RangeWatch* previous_;
  SQLite::Database* conn_;
  bool left_ = false;
};

}  // namespace corvanto::stock
