#pragma once
// The coroutine type of the LAN client's calls, named without Asio's headers: a unit that holds a
// client, or only declares what it calls, compiles none of Asio; a unit that runs or awaits a call
// includes <boost/asio/awaitable.hpp> (or client/blocking.hpp) itself.
namespace boost::asio {
class any_io_executor;
template <typename T, typename Executor>
class awaitable;
namespace ssl {
class context;
}
}  // namespace boost::asio

namespace corvanto::client {

template <class T>
using Task = boost::asio::awaitable<T, boost::asio::any_io_executor>;

}  // namespace corvanto::client
