#include "db/error.hpp"

#include <sqlite3.h>

namespace corvanto::db {

Error Error::from(const SQLite::Exception& e) {
  // SQLiteCpp reports its own misuse (a column read without a row, ...) with -1.
  int extended = e.getExtendedErrorCode();
  if (extended <= 0) extended = e.getErrorCode() > 0 ? e.getErrorCode() : SQLITE_ERROR;
  return Error{extended & 0xff, extended, e.what()};
}

Error Error::other(std::string message, int code) {
  return Error{code & 0xff, code, std::move(message)};
}

}  // namespace corvanto::db
