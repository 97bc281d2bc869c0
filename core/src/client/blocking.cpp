/*
 * Spawns a coroutine on an io_context of its own, runs it on the calling thread and rethrows its
 * exception there afterwards.
 */
#include "client/blocking.hpp"

#include <exception>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

namespace corvanto::client {

void run_to_end(const std::function<Task<void>()>& make) {
  boost::asio::io_context ioc;
  std::exception_ptr failed;
  boost::asio::co_spawn(ioc, make(), [&failed](std::exception_ptr e) { failed = e; });
  ioc.run();
  if (failed) std::rethrow_exception(failed);
}

}  // namespace corvanto::client
