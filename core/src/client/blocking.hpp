#pragma once
// Drives one of the LAN client's calls to its end on a private io_context, for the synchronous
// callers (commands, the runtime's stop). The loop that runs it is compiled once (blocking.cpp);
// each call's type adds only the step that awaits it.
#include <functional>
#include <optional>
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "client/task.hpp"

namespace corvanto::client {

// Runs the coroutine `make` gives on a private io_context until it ends; an exception it ends with
// reaches the caller.
void run_to_end(const std::function<Task<void>()>& make);

template <class T>
T blocking(std::function<Task<T>()> make) {
  std::optional<T> out;
  run_to_end([&]() -> Task<void> {
    // Named: GCC 12 destroys a temporary of a co_await expression twice.
    auto call = make();
    out.emplace(co_await std::move(call));
  });
  return std::move(*out);
}

}  // namespace corvanto::client
