#include "config/email.hpp"

#include "util/try.hpp"
#include "util/utf8.hpp"

namespace corvanto::config {

Read<std::string> email_close_to(SQLite::Database& conn) {
  auto stored = TRY(value(conn, "email.closeTo"));
  return stored ? std::string(util::utf8::trim(*stored)) : std::string();
}

}  // namespace corvanto::config
