// The pipe between a body written on the blocking pool and the connection sending it.
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>

#include "server/internal.hpp"

namespace corvanto::server {

BodyPipe::BodyPipe(Server::State& server, asio::strand<asio::any_io_executor> strand)
    : server_(server), strand_(strand), timer_(strand) {}

BodyPipe::~BodyPipe() { server_.body_bytes_held -= held_; }

bool BodyPipe::push(std::string_view piece) {
  std::unique_lock lock(mutex_);
  room_.wait(lock, [&] { return closed_ || held_ == 0 || held_ + piece.size() <= kHeldBytes; });
  if (closed_) return false;
  // Nothing to send: an empty chunk would end the body.
  if (piece.empty()) return true;
  if (queued_.empty()) queued_.assign(kRoom, '\0');
  queued_.append(piece);
  held_ += piece.size();
  const std::size_t now = server_.body_bytes_held += piece.size();
  for (std::size_t peak = server_.body_bytes_peak; now > peak && !server_.body_bytes_peak.compare_exchange_weak(peak, now);) {
  }
  wake(lock);
  return true;
}

void BodyPipe::finish(std::optional<std::string> failure) {
  std::unique_lock lock(mutex_);
  ended_ = true;
  failure_ = std::move(failure);
  wake(lock);
}

void BodyPipe::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  room_.notify_all();
}

// The sender waits on the timer only after saying so under the lock, and the cancel is posted to
// the strand it waits on, so that a piece pushed in between is never missed.
void BodyPipe::wake(std::unique_lock<std::mutex>&) {
  if (!waiting_) return;
  waiting_ = false;
  asio::post(strand_, [self = shared_from_this()] { self->timer_.cancel(); });
}

asio::awaitable<bool> BodyPipe::next(std::string& into) {
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      if (sending_ > 0) {
        held_ -= sending_;
        server_.body_bytes_held -= sending_;
        sending_ = 0;
        room_.notify_one();
      }
      into.clear();
      if (!queued_.empty()) {
        // The buffers change places, so neither is made again for the next bytes.
        into.swap(queued_);
        sending_ = into.size() - kRoom;
        co_return true;
      }
      if (ended_) co_return false;
      waiting_ = true;
      timer_.expires_at(asio::steady_timer::time_point::max());
    }
    beast::error_code ignored;
    co_await timer_.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
  }
}

}  // namespace corvanto::server
