#pragma once
// The database's own error as it travels up: SQLite's primary and extended result codes and its
// message. SQLiteCpp throws; every area that talks to SQLite turns the exception into this value at
// its edge (db::guard), so no exception crosses an area.
#include <expected>
#include <new>
#include <string>
#include <type_traits>
#include <utility>

#include <fmt/format.h>
#include <SQLiteCpp/Exception.h>

namespace corvanto::db {

struct Error {
  int code = 0;           // primary result code (SQLITE_BUSY, SQLITE_CONSTRAINT, ...)
  int extended_code = 0;  // extended result code (SQLITE_CONSTRAINT_UNIQUE, ...)
  std::string message;

  static Error from(const SQLite::Exception& e);
  // A failure that did not come from SQLite itself (a bad path, memory); carries SQLITE_ERROR,
  // or the code given.
  static Error other(std::string message, int code = 1);
};

template <class T>
using Result = std::expected<T, Error>;

namespace detail {
template <class R>
struct AsResult {
  using type = Result<R>;
};
template <class T, class E>
struct AsResult<std::expected<T, E>> {
  using type = std::expected<T, E>;
};
}  // namespace detail

// Runs `body` and turns what SQLiteCpp (or the standard library) throws into an Error. `body`
// returns either a plain value or a Result of its own.
template <class F>
auto guard(F&& body) {
  using R = std::invoke_result_t<F&>;
  using Out = typename detail::AsResult<R>::type;
  try {
    if constexpr (std::is_void_v<R>) {
      body();
      return Out{};
    } else {
      return Out(body());
    }
  } catch (const SQLite::Exception& e) {
    return Out(std::unexpected(Error::from(e)));
  } catch (const std::bad_alloc&) {
    return Out(std::unexpected(Error::other("out of memory", 7 /* SQLITE_NOMEM */)));
  } catch (const std::exception& e) {
    return Out(std::unexpected(Error::other(e.what())));
  }
}

}  // namespace corvanto::db

// Displays as SQLite's message, the way the database's errors appear in log lines.
template <>
struct fmt::formatter<corvanto::db::Error> : fmt::formatter<std::string_view> {
  auto format(const corvanto::db::Error& e, format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(e.message, ctx);
  }
};
