#pragma once
// Drives one of the LAN client's calls to its end on a private io_context, for the synchronous
// callers (commands, the runtime's stop).
#include <exception>
#include <functional>
#include <optional>
#include <utility>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include "client/task.hpp"

namespace corvanto::client {

template <class T>
T blocking(std::function<Task<T>()> make) {
  boost::asio::io_context ioc;
  std::optional<T> out;
  std::exception_ptr failed;
  boost::asio::co_spawn(ioc, make(), [&](std::exception_ptr e, T value) {
    if (e)
      failed = e;
    else
      out.emplace(std::move(value));
  });
  ioc.run();
  if (failed) std::rethrow_exception(failed);
  return std::move(*out);
}

}  // namespace corvanto::client
