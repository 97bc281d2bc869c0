#pragma once
// The threads outbound work runs on, apart from the ones that serve commands: a peer that stalls
// holds one of these, never a sale. Bounded in threads and in waiting work; when both are full a
// new task is refused at once (the caller answers "busy") rather than queued without end.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

namespace corvanto::app::outbound {

// The program's own pool: a stalled peer costs one of these threads until its row's limits end it.
inline constexpr std::size_t kThreads = 8;
inline constexpr std::size_t kWaiting = 32;

inline constexpr std::string_view kBusy =
    "busy: too many requests to outside services are running \u2014 try again in a moment";

class Pool {
 public:
  Pool(std::size_t threads, std::size_t waiting);
  ~Pool();  // what was taken still runs; then the threads end
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  // False, without running it, when every thread is busy and the queue is full.
  bool post(std::function<void()> task);
  // Runs what was taken and ends the threads; nothing is taken after.
  void join();

 private:
  void work();
  std::size_t threads_;
  std::size_t waiting_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  std::size_t running_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace corvanto::app::outbound
