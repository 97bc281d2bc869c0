#pragma once
// A WebSocket over plain TCP or TLS, as one type whose operations are compiled once, here, for
// every WebSocket of the library: the devices' event stream and a display's camera socket
// (server/), and both ends of a relay. Beast's WebSocket is a template over the stream beneath and
// the handler of each call; made in each unit that used it, for each stream type, it was the
// larger part of those units' compile.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

namespace corvanto::camera_relay {

class Socket {
 public:
  using error_code = boost::system::error_code;
  using TlsStream = boost::beast::ssl_stream<boost::beast::tcp_stream>;
  using Control = std::function<void()>;
  enum class ControlFrame { close, ping, pong };
  using ControlOf = std::function<void(ControlFrame)>;
  using Decorator = std::function<void(boost::beast::websocket::request_type&)>;

  // Over a connection it then holds: an accepted one, or one still to be connected (over TLS: with
  // the context that checks the peer). As with Beast's own, its operations must end before it does.
  explicit Socket(boost::beast::tcp_stream&& plain);
  explicit Socket(TlsStream&& secure);
  Socket(boost::asio::any_io_executor executor, boost::asio::ssl::context& context);
  ~Socket();
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  // The plain layer beneath: its time limit covers the handshake and each read and write, over
  // TLS too; closing its socket drops the connection.
  boost::beast::tcp_stream& tcp();
  // The TLS stream beneath (its own handshake comes before the WebSocket's); none over plain TCP.
  TlsStream* tls();
  // Drops the connection at once, without a close frame.
  void drop();

  // The server's side, with the upgrade request already read, or reading it itself.
  boost::asio::awaitable<error_code> accept(const boost::beast::http::request<boost::beast::http::string_body>& upgrade);
  boost::asio::awaitable<error_code> accept();
  // The client's TLS handshake over the held TLS stream, before the WebSocket's own.
  boost::asio::awaitable<error_code> tls_handshake();
  // The client's side; `answer` holds the server's answer, a refusal's too.
  boost::asio::awaitable<error_code> handshake(boost::beast::http::response<boost::beast::http::string_body>& answer,
                                               std::string_view host, std::string_view target);
  // One whole message into `buffer`; got_text() tells its kind.
  boost::asio::awaitable<error_code> read(boost::beast::flat_buffer& buffer);
  bool got_text() const;
  boost::asio::awaitable<error_code> write(bool text, boost::asio::const_buffer message);
  boost::asio::awaitable<error_code> close(const boost::beast::websocket::close_reason& reason);
  // A ping with nothing in it; its pong comes to the control callback.
  boost::asio::awaitable<error_code> ping();
  bool is_open() const;
  // The peer's close frame, once a read has ended with websocket::error::closed.
  boost::beast::websocket::close_reason reason() const;

  // Called for each ping, pong and close received (what they carry is Beast's to answer); none: no
  // longer.
  void on_control(Control control);
  // The same, told which kind of frame it was.
  void on_control_frame(ControlOf control);
  // The handshake's request is given to `decorate` before it is sent.
  void decorate(Decorator decorate);
  // Beast's time limits: for the handshake and the close, and for silence (kNoLimit: none), with
  // or without pings to keep a quiet peer answering.
  static constexpr auto kNoLimit = std::chrono::steady_clock::duration::max();
  void time_limits(std::chrono::steady_clock::duration handshake, std::chrono::steady_clock::duration idle,
                   bool keep_alive_pings);
  void read_message_max(std::size_t bytes);
  void write_buffer_bytes(std::size_t bytes);
  void auto_fragment(bool on);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace corvanto::camera_relay
