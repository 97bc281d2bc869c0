// The connections' one stream type: what it hands to the stream beneath and what comes back.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <gtest/gtest.h>

#include "server/transport.hpp"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;
using corvanto::server::ByteStream;

// A connected pair on loopback: the server's end as the server holds it, the peer's as a socket.
struct LoopbackPair {
  asio::io_context io;
  tcp::acceptor listener{io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)};
  tcp::socket peer{io};
  std::optional<beast::tcp_stream> near;

  LoopbackPair() {
    peer.connect(listener.local_endpoint());
    near.emplace(listener.accept());
  }
};

TEST(ByteStreams, AWriteOfMoreBuffersThanOneSendTakesArrivesWholeAndInOrder) {
  LoopbackPair pair;
  ByteStream bytes(*pair.near);
  // Three times the buffers one write takes, of uneven sizes, some empty.
  std::vector<std::string> parts;
  std::string expected;
  for (std::size_t i = 0; i < 3 * ByteStream::kMostParts; ++i) {
    parts.push_back(i % 7 == 3 ? std::string() : std::string(1 + i % 5, static_cast<char>('a' + i % 26)) + ";");
    expected += parts.back();
  }
  std::vector<asio::const_buffer> buffers;
  for (const auto& part : parts) buffers.push_back(asio::buffer(part));
  boost::system::error_code written_ec;
  std::size_t written = 0;
  asio::async_write(bytes, buffers, [&](boost::system::error_code ec, std::size_t n) {
    written_ec = ec;
    written = n;
  });
  pair.io.run();
  ASSERT_FALSE(written_ec) << written_ec.message();
  EXPECT_EQ(written, expected.size());
  // Everything up to the end the near side then marks: no more and no fewer bytes than sent.
  pair.near->socket().shutdown(tcp::socket::shutdown_send);
  std::string received;
  boost::system::error_code end;
  asio::read(pair.peer, asio::dynamic_buffer(received), end);
  EXPECT_EQ(end, asio::error::eof);
  EXPECT_EQ(received, expected);
}

TEST(ByteStreams, AReadFillsTheFirstBufferWithRoomPastEmptyOnes) {
  LoopbackPair pair;
  ByteStream bytes(*pair.near);
  asio::write(pair.peer, asio::buffer(std::string_view("hello")));
  std::array<char, 16> into{};
  const std::array<asio::mutable_buffer, 3> buffers{asio::mutable_buffer(), asio::mutable_buffer(into.data(), 0),
                                                    asio::buffer(into)};
  boost::system::error_code read_ec;
  std::size_t read = 0;
  bytes.async_read_some(buffers, [&](boost::system::error_code ec, std::size_t n) {
    read_ec = ec;
    read = n;
  });
  pair.io.run();
  ASSERT_FALSE(read_ec) << read_ec.message();
  EXPECT_EQ(std::string(into.data(), read), "hello");
}

}  // namespace
