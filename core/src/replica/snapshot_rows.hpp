#pragma once
// Writing a snapshot's rows into tables: one prepared statement per table and set of columns, and
// a reader that takes the body piece by piece, so that a load holds one row at a time and never
// the body or a tree of it.
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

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

class TableWriter {
 public:
  explicit TableWriter(SQLite::Database& conn) : conn_(conn) {}
  // The table whose rows come next; its local columns are read once.
  void begin(std::string_view table);
  // Inserts the row's members that name a local column (by key, byte order, the last of a repeated
  // key winning); a row with none of them is skipped.
  void write(std::span<Member> row);

 private:
  // The statement for a row of these keys, and which of its members it takes, in column order.
  SQLite::Statement* prepare_for(std::span<Member> row);

  SQLite::Database& conn_;
  std::string table_;
  std::vector<std::string> columns_;  // sorted
  std::map<std::string, std::unique_ptr<SQLite::Statement>, std::less<>> statements_;
  std::vector<std::string> shape_;  // the keys of the row before, in its order
  std::vector<std::size_t> picks_;  // of that row's members, those taken
  SQLite::Statement* statement_ = nullptr;
  std::vector<const Member*> kept_;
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
    const Pieces& next, TableWriter& writer, const std::function<bool(std::string_view)>& take);

}  // namespace corvanto::replica::rows
