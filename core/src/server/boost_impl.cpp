// The compiled parts of Boost.Asio (with its TLS layer) and Beast, built once here rather than in
// every unit that speaks HTTP or WebSocket (BOOST_*_SEPARATE_COMPILATION, set on the library).
#include <boost/asio/impl/src.hpp>
#include <boost/asio/ssl/impl/src.hpp>
#include <boost/beast/src.hpp>
