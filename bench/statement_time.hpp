#pragma once
// Where a figure's time goes inside SQLite: every statement run on a connection while a
// StatementTime is alive, with the time SQLite reports for each run, summed by statement text.
// SQLite times a run from its first step to its reset, so a statement read row by row counts the
// caller's work between its rows, and one left unreset while others run counts theirs too: the
// shares can add up to more than the whole. Its clock ticks in milliseconds, so a statement
// quicker than that is counted by how often a run crosses a tick: summed over thousands of runs
// the shares come out right, a single run's figure does not. Opt-in (CORVANTO_BENCH_COMPONENTS=1),
// since the tracing slows what it measures.
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace corvanto::bench {

inline bool components_wanted() {
  const char* wanted = std::getenv("CORVANTO_BENCH_COMPONENTS");
  return wanted && *wanted && std::string(wanted) != "0";
}

class StatementTime {
 public:
  // A statement whose text starts with `skip` is left out: a cursor stepped across the whole
  // figure, such as the rebuild's read of the log, would count the whole run as its own.
  explicit StatementTime(sqlite3* db, std::string skip = {}) : db_(db), skip_(std::move(skip)) {
    sqlite3_trace_v2(db_, SQLITE_TRACE_PROFILE, &StatementTime::note, this);
  }
  ~StatementTime() { sqlite3_trace_v2(db_, 0, nullptr, nullptr); }
  StatementTime(const StatementTime&) = delete;
  StatementTime& operator=(const StatementTime&) = delete;

  // The `top` statements by time, each with its runs, its seconds and its share of `whole`
  // seconds (the figure's own time, measured outside).
  // Seconds in every statement traced, summed.
  double traced_seconds() const {
    std::int64_t sum = 0;
    for (const auto& [sql, s] : sums_) sum += s.nanoseconds;
    return static_cast<double>(sum) * 1e-9;
  }
  void print(const char* title, double whole, std::size_t top = 25) const {
    std::vector<std::pair<std::string, Sum>> rows(sums_.begin(), sums_.end());
    std::sort(rows.begin(), rows.end(),
              [](const auto& a, const auto& b) { return a.second.nanoseconds > b.second.nanoseconds; });
    std::printf("%s: where the time goes (%.3f s in all)\n", title, whole);
    std::printf("| share | seconds | runs | statement |\n|---:|---:|---:|---|\n");
    double listed = 0;
    for (std::size_t i = 0; i < rows.size() && i < top; ++i) {
      const double seconds = static_cast<double>(rows[i].second.nanoseconds) * 1e-9;
      listed += seconds;
      std::printf("| %.1f%% | %.3f | %lld | %.110s |\n", 100 * seconds / whole, seconds,
                  static_cast<long long>(rows[i].second.runs), one_line(rows[i].first).c_str());
    }
    if (listed < whole)
      std::printf("| %.1f%% | %.3f | | outside the statements listed (decoding, the code between) |\n",
                  100 * (whole - listed) / whole, whole - listed);
  }

 private:
  struct Sum {
    std::int64_t nanoseconds = 0;
    std::int64_t runs = 0;
  };

  static int note(unsigned, void* self, void* statement, void* nanoseconds) {
    auto& time = *static_cast<StatementTime*>(self);
    const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
    const std::string text = sql ? sql : "?";
    if (!time.skip_.empty() && text.starts_with(time.skip_)) return 0;
    auto& sum = time.sums_[text];
    sum.nanoseconds += *static_cast<const sqlite3_int64*>(nanoseconds);
    ++sum.runs;
    return 0;
  }

  static std::string one_line(std::string sql) {
    std::replace(sql.begin(), sql.end(), '\n', ' ');
    std::replace(sql.begin(), sql.end(), '|', '/');
    return sql;
  }

  sqlite3* db_;
  std::string skip_;
  std::map<std::string, Sum> sums_;
};

}  // namespace corvanto::bench
