#pragma once
// The master's back-office worker: one thread that keeps the schedule of the runs in feeds.hpp
// and hands each run to the outbound pool, so that a back office that stalls holds an outbound
// thread, never a command's. It runs whoever is signed in, or nobody: the daily closes of an
// idle master still go up. On a replica, or before set-up, every turn finds no master and waits.
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "records/command.hpp"
#include "util/broadcast.hpp"

namespace corvanto::engine {
class Engine;
}

namespace corvanto::app {
struct AppState;
}

namespace corvanto::app::backoffice {

class FeedWorker {
 public:
  // `post` hands a task to the outbound pool; false when the pool is full (tried next turn).
  using Post = std::function<bool(std::function<void()>)>;
  FeedWorker(AppState& state, Post post);
  ~FeedWorker();  // stops the schedule; runs already handed over end on the pool
  FeedWorker(const FeedWorker&) = delete;
  FeedWorker& operator=(const FeedWorker&) = delete;

 private:
  void loop();
  // Follows the master's engine (a role change replaces it) and its events.
  void watch();
  // Hands one run to the pool unless one of its kind is still going; whether it was handed over.
  bool start(const std::string& what, std::function<void()> run);

  AppState& state_;
  Post post_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::map<std::string, bool> running_;
  std::weak_ptr<engine::Engine> watched_;
  util::Broadcast<records::Event>::Receiver events_;
  std::thread thread_;
};

}  // namespace corvanto::app::backoffice
