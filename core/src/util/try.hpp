#pragma once
// Error propagation for std::expected. GCC 12's std::expected has no and_then/transform, so a
// failure leaves a function in one line instead:
//   auto conn = TRY(db::open(path));   // yields the value, or returns the error
//   TRY(db::init(conn));               // works for std::expected<void, E> too
// The enclosing function must return a std::expected whose error type is constructible from E.
#include <expected>
#include <utility>

#define TRY(expression)                                                      \
  __extension__({                                                            \
    auto corvanto_try_result_ = (expression);                                \
    if (!corvanto_try_result_) [[unlikely]]                                  \
      return std::unexpected(std::move(corvanto_try_result_).error());       \
    std::move(corvanto_try_result_).value();                                 \
  })
