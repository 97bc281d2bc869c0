// The one place the connections' two stream types are read and written.
#include "camera_relay/byte_stream.hpp"

#include <boost/asio/bind_executor.hpp>

namespace corvanto::camera_relay {

void ByteStream::start_read(boost::asio::mutable_buffer into, executor_type ex, Handler handler) {
  auto bound = boost::asio::bind_executor(std::move(ex), std::move(handler));
  // The TLS test comes first because `tcp_` is set in both cases: over TLS it is the layer
  // beneath, and reading it directly would yield encrypted bytes.
  if (tls_)
    tls_->async_read_some(into, std::move(bound));
  else
    tcp_.async_read_some(into, std::move(bound));
}

// `parts` holds only pointers and sizes, so the bytes they point to must stay in place until the
// handler runs.
void ByteStream::start_write(const Parts& parts, executor_type ex, Handler handler) {
  auto bound = boost::asio::bind_executor(std::move(ex), std::move(handler));
  if (tls_)
    tls_->async_write_some(parts, std::move(bound));
  else
    tcp_.async_write_some(parts, std::move(bound));
}

}  // namespace corvanto::camera_relay
