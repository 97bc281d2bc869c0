#include "projection/range_watch.hpp"

#include <sqlite3.h>

#include <cstdint>

namespace corvanto::stock {

namespace {

// The written figure, exact below 2^53 either way. An addition that overflowed 64 bits is stored
// as a real, which is outside too.
bool outside_exact_range(const SQLite::Column& figure) {
  constexpr std::int64_t kTop = (std::int64_t{1} << 53) - 1;
  switch (figure.getType()) {
    case SQLITE_NULL:
      return false;
    case SQLITE_INTEGER: {
      const std::int64_t value = figure.getInt64();
      return value > kTop || value < -kTop;
    }
    default: {
      const double value = figure.getDouble();
      return !(value <= static_cast<double>(kTop) && value >= -static_cast<double>(kTop));
    }
  }
}

}  // namespace

RangeWatch::RangeWatch(SQLite::Database& conn) : previous_(current()), conn_(&conn) {
  current() = this;
}

RangeWatch::~RangeWatch() { current() = previous_; }

RangeWatch*& RangeWatch::current() {
  thread_local RangeWatch* watch = nullptr;
  return watch;
}

bool RangeWatch::write(SQLite::Database& conn, SQLite::Statement& figure_write, bool changed) {
  if (!figure_write.executeStep()) return false;
  if (changed && (outside_exact_range(figure_write.getColumn(0)) ||
                  outside_exact_range(figure_write.getColumn(1))))
    for (auto* watch = current(); watch; watch = watch->previous_)
      if (watch->conn_ == &conn) {
        watch->left_ = true;
        break;
      }
  // One row at most, by key: done, so that it holds nothing open.
  figure_write.reset();
  return true;
}

}  // namespace corvanto::stock
