#pragma once
// A connection's bytes, over TLS or plain TCP, as one stream type: the code above it (the server's
// request loop, answers and streamed bodies; every WebSocket, camera_relay/socket.hpp) and Beast's
// reads and writes under that are compiled once instead of once for each. It holds neither
// connection: the one it is made over outlives it.
#include <array>
#include <cstddef>

#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

namespace corvanto::camera_relay {

class ByteStream {
 public:
  using executor_type = boost::asio::any_io_executor;
  using TlsStream = boost::beast::ssl_stream<boost::beast::tcp_stream>;
  using Handler = boost::asio::any_completion_handler<void(boost::system::error_code, std::size_t)>;

  // A write takes at most this many buffers at once, as many as one system call sends; the rest
  // goes with the next write, as any partial write's would.
  static constexpr std::size_t kMostParts = 64;
  struct Parts {
    std::array<boost::asio::const_buffer, kMostParts> part;
    std::size_t count = 0;
    const boost::asio::const_buffer* begin() const { return part.data(); }
    const boost::asio::const_buffer* end() const { return part.data() + count; }
  };

  explicit ByteStream(boost::beast::tcp_stream& plain) : tcp_(plain) {}
  explicit ByteStream(TlsStream& secure) : tcp_(boost::beast::get_lowest_layer(secure)), tls_(&secure) {}
  ByteStream(const ByteStream&) = delete;
  ByteStream& operator=(const ByteStream&) = delete;

  executor_type get_executor() { return tcp_.get_executor(); }
  // The plain layer beneath: its time limit covers each read and write, over TLS too.
  boost::beast::tcp_stream& tcp() { return tcp_; }
  // The TLS stream beneath; none over plain TCP.
  TlsStream* tls() { return tls_; }

  // A read fills the first buffer that has room, as reading into a flat buffer does anyway.
  template <class MutableBuffers, class Token>
  auto async_read_some(const MutableBuffers& buffers, Token&& token) {
    boost::asio::mutable_buffer into;
    for (auto it = boost::asio::buffer_sequence_begin(buffers); it != boost::asio::buffer_sequence_end(buffers); ++it)
      if (boost::asio::mutable_buffer b(*it); b.size() > 0) {
        into = b;
        break;
      }
    return boost::asio::async_initiate<Token, void(boost::system::error_code, std::size_t)>(
        [this](auto handler, boost::asio::mutable_buffer b) {
          executor_type ex = boost::asio::get_associated_executor(handler, get_executor());
          start_read(b, std::move(ex), Handler(std::move(handler)));
        },
        token, into);
  }

  template <class ConstBuffers, class Token>
  auto async_write_some(const ConstBuffers& buffers, Token&& token) {
    Parts parts;
    for (auto it = boost::asio::buffer_sequence_begin(buffers);
         it != boost::asio::buffer_sequence_end(buffers) && parts.count < kMostParts; ++it)
      parts.part[parts.count++] = boost::asio::const_buffer(*it);
    return boost::asio::async_initiate<Token, void(boost::system::error_code, std::size_t)>(
        [this](auto handler, const Parts& p) {
          executor_type ex = boost::asio::get_associated_executor(handler, get_executor());
          start_write(p, std::move(ex), Handler(std::move(handler)));
        },
        token, parts);
  }

 private:
  // `ex` is the handler's own executor, which the erased handler cannot hand on in a form the
  // streams' immediate completions can post to (Boost 1.81), so it is bound again beneath.
  void start_read(boost::asio::mutable_buffer into, executor_type ex, Handler handler);
  void start_write(const Parts& parts, executor_type ex, Handler handler);

  boost::beast::tcp_stream& tcp_;
  TlsStream* tls_ = nullptr;
};

}  // namespace corvanto::camera_relay
