// The one place a WebSocket is instantiated: over the one byte stream (plain or TLS beneath), with
// the one completion each operation ends with.
#include "camera_relay/socket.hpp"

#include <optional>
#include <utility>

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "camera_relay/byte_stream.hpp"

namespace corvanto::camera_relay {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;

// The WebSocket's end of a connection, found by it through the stream's namespace: over TLS the
// TLS close first, then the TCP one, as Beast ends its own TLS stream.
void teardown(beast::role_type role, ByteStream& stream, beast::error_code& ec) {
  using websocket::teardown;
  if (auto* tls = stream.tls())
    teardown(role, *tls, ec);
  else
    teardown(role, stream.tcp().socket(), ec);
}

template <class Handler>
void async_teardown(beast::role_type role, ByteStream& stream, Handler&& handler) {
  using websocket::async_teardown;
  if (auto* tls = stream.tls())
    async_teardown(role, *tls, std::forward<Handler>(handler));
  else
    async_teardown(role, stream.tcp().socket(), std::forward<Handler>(handler));
}

// A time limit that runs out drops the connection (beast::close_socket).
void beast_close_socket(ByteStream& stream) {
  beast::error_code ignored;
  stream.tcp().socket().close(ignored);
}

struct Socket::Impl {
  // The connection the socket holds (one of the two), declared before the WebSocket made over it.
  std::optional<beast::tcp_stream> own_plain;
  std::optional<TlsStream> own_secure;
  websocket::stream<ByteStream> ws;

  explicit Impl(beast::tcp_stream&& plain) : own_plain(std::move(plain)), ws(*own_plain) {}
  explicit Impl(TlsStream&& secure) : own_secure(std::move(secure)), ws(*own_secure) {}
  Impl(asio::any_io_executor executor, asio::ssl::context& context)
      : own_secure(std::in_place, std::move(executor), context), ws(*own_secure) {}
};

Socket::Socket(beast::tcp_stream&& plain) : impl_(std::make_unique<Impl>(std::move(plain))) {}
Socket::Socket(TlsStream&& secure) : impl_(std::make_unique<Impl>(std::move(secure))) {}
Socket::Socket(asio::any_io_executor executor, asio::ssl::context& context)
    : impl_(std::make_unique<Impl>(std::move(executor), context)) {}
Socket::~Socket() = default;

beast::tcp_stream& Socket::tcp() { return impl_->ws.next_layer().tcp(); }
Socket::TlsStream* Socket::tls() { return impl_->ws.next_layer().tls(); }

void Socket::drop() {
  error_code ignored;
  tcp().socket().close(ignored);
}

asio::awaitable<Socket::error_code> Socket::accept(const beast::http::request<beast::http::string_body>& upgrade) {
  error_code ec;
  co_await impl_->ws.async_accept(upgrade, asio::redirect_error(asio::use_awaitable, ec));
  co_return ec;
}

asio::awaitable<Socket::error_code> Socket::accept() {
  error_code ec;
  co_await impl_->ws.async_accept(asio::redirect_error(asio::use_awaitable, ec));
  co_return ec;
}

asio::awaitable<Socket::error_code> Socket::tls_handshake() {
  error_code ec;
  if (auto* secure = tls())
    co_await secure->async_handshake(asio::ssl::stream_base::client, asio::redirect_error(asio::use_awaitable, ec));
  else
    ec = asio::error::operation_not_supported;
  co_return ec;
}

asio::awaitable<Socket::error_code> Socket::handshake(beast::http::response<beast::http::string_body>& answer,
                                                      std::string_view host, std::string_view target) {
  error_code ec;
  co_await impl_->ws.async_handshake(answer, host, target, asio::redirect_error(asio::use_awaitable, ec));
  co_return ec;
}

asio::awaitable<Socket::error_code> Socket::read(beast::flat_buffer& buffer) {
  error_code ec;
  co_await impl_->ws.async_read(buffer, asio::redirect_error(asio::use_awaitable, ec));
  co_return ec;
}

bool Socket::got_text() const { return impl_->ws.got_text(); }

asio::awaitable<Socket::error_code> Socket::write(bool text, asio::const_buffer message) {
  impl_->ws.text(text);
  error_code ec;
  co_await impl_->ws.async_write(message, asio::redirect_error(asio::use_awaitable, ec));
  co_return ec;
}

asio::awaitable<Socket::error_code> Socket::close(const websocket::close_reason& reason) {
  error_code ec;
  co_await impl_->ws.async_close(reason, asio::redirect_error(asio::use_awaitable, ec));
  co_return ec;
}

asio::awaitable<Socket::error_code> Socket::ping() {
  error_code ec;
  co_await impl_->ws.async_ping({}, asio::redirect_error(asio::use_awaitable, ec));
  co_return ec;
}

bool Socket::is_open() const { return impl_->ws.is_open(); }

websocket::close_reason Socket::reason() const { return impl_->ws.reason(); }

void Socket::on_control(Control control) {
  if (control)
    impl_->ws.control_callback([control = std::move(control)](websocket::frame_type, beast::string_view) { control(); });
  else
    impl_->ws.control_callback();
}

void Socket::on_control_frame(ControlOf control) {
  if (!control) {
    impl_->ws.control_callback();
    return;
  }
  impl_->ws.control_callback([control = std::move(control)](websocket::frame_type kind, beast::string_view) {
    control(kind == websocket::frame_type::pong   ? ControlFrame::pong
            : kind == websocket::frame_type::ping ? ControlFrame::ping
                                                  : ControlFrame::close);
  });
}

void Socket::decorate(Decorator decorate) { impl_->ws.set_option(websocket::stream_base::decorator(std::move(decorate))); }

void Socket::time_limits(std::chrono::steady_clock::duration handshake, std::chrono::steady_clock::duration idle,
                         bool keep_alive_pings) {
  impl_->ws.set_option(websocket::stream_base::timeout{handshake, idle, keep_alive_pings});
}

void Socket::read_message_max(std::size_t bytes) { impl_->ws.read_message_max(bytes); }
void Socket::write_buffer_bytes(std::size_t bytes) { impl_->ws.write_buffer_bytes(bytes); }
void Socket::auto_fragment(bool on) { impl_->ws.auto_fragment(on); }

}  // namespace corvanto::camera_relay
