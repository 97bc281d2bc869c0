#pragma once
// Writing a snapshot's rows into tables: one prepared statement per table and set of columns, and
// a reader that takes the body piece by piece, so that a load holds a few batches of rows at a
// time and never the body or a tree of it.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include "records/error.hpp"

namespace corvanto::replica::rows {

// One member of a row: JSON null, true/false and integers that fit int64 as integers, any other
// number as a real, a string as text, an array or object as its compact JSON text.
struct Member {
  enum class Kind { null, integer, real, text };
  std::string key;
  Kind kind = Kind::null;
  std::int64_t integer = 0;
  double real = 0;
  std::string text;
};

// The members of one row object, in its key order.
void members_of(const records::Json& row, std::vector<Member>& out);

// Where a body's rows go, table by table, in the body's order: each row is read into the
// members `row_space` hands out, then handed on whole with `end_row`.
class RowSink {
 public:
  virtual ~RowSink() = default;
  // The table whose rows come next.
  virtual void begin(std::string_view table) = 0;
  // Room for the next row's members; those it holds from before are overwritten.
  virtual std::vector<Member>& row_space() = 0;
  // The row read into `row_space` is its first `members`; `same_keys`: they have the keys of the
  // row before, in the same order.
  virtual void end_row(std::size_t members, bool same_keys) = 0;
};

class TableWriter : public RowSink {
 public:
  // `many_rows`: how many rows `write_run` puts in one statement at most.
  explicit TableWriter(SQLite::Database& conn, std::size_t many_rows = 64) : conn_(conn), many_rows_(many_rows) {}
  // The table whose rows come next; its local columns are read once.
  void begin(std::string_view table) override;
  // Inserts the row's members that name a local column (by key, byte order, the last of a repeated
  // key winning); a row with none of them is skipped. `same_keys`: the row has the keys of the row
  // written before, in the same order.
  void write(std::span<Member> row, bool same_keys = false);
  // Inserts rows of which each after the first has the keys of the one before, in the same order,
  // as `write` would one by one; several rows go in one statement.
  void write_run(std::span<const std::span<Member>> rows, bool same_keys = false);
  std::vector<Member>& row_space() override { return space_; }
  void end_row(std::size_t members, bool same_keys) override { write(std::span(space_.data(), members), same_keys); }

 private:
  using Prepared = std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)>;
  // A statement, and which of its parameters hold null: a parameter keeps its value from one
  // step to the next, so a null where there was one is not bound again (most cells are null).
  struct Bound {
    explicit Bound(Prepared made);
    sqlite3_stmt* get() const { return statement.get(); }
    Prepared statement;
    std::vector<std::uint8_t> null;
  };
  struct Statements {
    Bound one;
    Bound many;  // of `many_rows_` rows; none when a row has too many columns for that
  };
  // The statements for a row of these keys, and which of its members they take, in column order.
  Statements* prepare_for(std::span<Member> row);
  // Takes the row's keys as the shape of the rows that follow, unless `same_keys` or they are.
  void shape_for(std::span<Member> row, bool same_keys);
  void bind(Bound& st, int first, std::span<Member> row);

  SQLite::Database& conn_;
  std::string table_;
  std::vector<std::string> columns_;  // sorted
  std::map<std::string, Statements, std::less<>> statements_;
  std::vector<std::string> shape_;  // the keys of the row before, in its order
  std::vector<std::size_t> picks_;  // of that row's members, those taken
  Statements* statement_ = nullptr;
  std::vector<Member> space_;
  std::size_t many_rows_;
};

// Rows handed on to a `TableWriter` that inserts them on a thread of its own, in the order given,
// so that reading a body and inserting its rows run side by side. A few batches of rows are held
// at most; the writer's connection is used by that thread alone until `finish` returns.
class PipedRows : public RowSink {
 public:
  explicit PipedRows(TableWriter& writer);
  // Stops the writing where it stands (rows not yet inserted are dropped) and waits for it.
  ~PipedRows() override;
  PipedRows(const PipedRows&) = delete;
  PipedRows& operator=(const PipedRows&) = delete;

  void begin(std::string_view table) override;
  std::vector<Member>& row_space() override;
  // Throws what the writer threw, once it has failed.
  void end_row(std::size_t members, bool same_keys) override;
  // Waits until every row given is inserted; throws what the writer threw.
  void finish();

 private:
  struct Batch {
    std::string table;
    std::vector<std::vector<Member>> rows;
    std::vector<std::size_t> sizes;
    std::vector<bool> same_keys;
    std::size_t used = 0;
  };
  void hand_over();
  void run();

  TableWriter& writer_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::unique_ptr<Batch>> full_, free_;
  std::unique_ptr<Batch> filling_;
  bool stopping_ = false, idle_ = true;
  std::exception_ptr failure_;
  std::vector<std::span<Member>> runs_;  // the writing thread's own
  std::thread thread_;
};

struct BodyFault {
  bool bad_row = false;  // a row that is not an object, else the body is not a snapshot
  std::string text;
};

// The bytes of a body, piece by piece: each call hands the next piece, which stays readable until
// the next call; an empty piece is the end of the body.
using Pieces = std::function<std::string_view()>;

// Reads a snapshot body: for each member of its "tables", `take(name)` says whether the table's
// rows are written (listed tables only); a taken table whose value is an array has its rows written
// through `writer`. Answers the body's epoch and seq.
std::expected<std::pair<std::int64_t, std::int64_t>, BodyFault> read_body(
    const Pieces& next, RowSink& writer, const std::function<bool(std::string_view)>& take);

}  // namespace corvanto::replica::rows
