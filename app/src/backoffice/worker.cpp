#include "backoffice/worker.hpp"

#include <chrono>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <utility>
#include <vector>

#include "app_state.hpp"
#include "backoffice/feeds.hpp"
#include "engine/engine.hpp"
#include "util/log.hpp"

namespace corvanto::app::backoffice {

namespace {

using SteadyClock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The close push run's turn; the feed chain and the shelf-label state go every five minutes.
constexpr auto kClosesEvery = 120s;
constexpr auto kFeedsEvery = 300s;
constexpr auto kShelfEvery = 300s;
// Loyalty goes up once the till has been quiet this long after a loyalty event.
constexpr auto kLoyaltyQuiet = 5s;
constexpr auto kTurn = 1s;

bool loyalty_event(const std::string& type) {
  return type == "loyalty.earned" || type == "loyalty.reserved" || type == "loyalty.adjusted" ||
         type == "loyalty.reversed";
}

}  // namespace

FeedWorker::FeedWorker(AppState& state, Post post) : state_(state), post_(std::move(post)) {
  // Listening before the first command is served: a register closed at once is not missed.
  watch();
  thread_ = std::thread([this] { loop(); });
}

void FeedWorker::watch() {
  std::shared_lock role(state_.runtime_lock);
  auto engine = master_engine(state_);
  if (engine.get() == watched_.lock().get()) return;
  watched_ = engine;
  events_ = engine ? engine->subscribe() : util::Broadcast<records::Event>::Receiver();
}

FeedWorker::~FeedWorker() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
  // A run handed over reaches back here when it ends: wait for those still going.
  std::unique_lock lock(mutex_);
  wake_.wait(lock, [this] {
    for (const auto& [what, running] : running_)
      if (running) return false;
    return true;
  });
}

bool FeedWorker::start(const std::string& what, std::function<void()> run) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_ || running_[what]) return false;
    running_[what] = true;
  }
  const bool taken = post_([this, what, run = std::move(run)] {
    try {
      run();
    } catch (const std::exception& failure) {
      util::logger("corvanto_pos::backoffice")->warn("[sync] {} stopped: {}", what, failure.what());
    }
    {
      std::lock_guard lock(mutex_);
      running_[what] = false;
    }
    wake_.notify_all();
  });
  if (!taken) {
    std::lock_guard lock(mutex_);
    running_[what] = false;
  }
  return taken;
}

void FeedWorker::loop() {
  // A few seconds after start, so that the role is up and the first commands are served first.
  const auto started = SteadyClock::now();
  auto closes_at = started + 3s;
  auto feeds_at = started + 5s;
  auto shelf_at = started + 5s;
  std::optional<SteadyClock::time_point> loyalty_at;
  auto sessions = std::make_shared<std::mutex>();
  auto closed = std::make_shared<std::vector<std::pair<std::string, std::string>>>();

  std::unique_lock lock(mutex_);
  while (!wake_.wait_for(lock, kTurn, [this] { return stopping_; })) {
    lock.unlock();
    watch();
    if (!watched_.expired()) {
      for (;;) {
        auto event = events_.try_receive();
        if (!event) {
          if (event.error().kind == util::BroadcastError::Kind::lagged) continue;
          break;
        }
        if (event->type == "register.closed") {
          const auto& session = event->payload.is_object() ? event->payload.value("sessionId", std::string()) : std::string();
          std::lock_guard held(*sessions);
          closed->emplace_back(event->business_date, session);
          closes_at = SteadyClock::now();
        } else if (loyalty_event(event->type)) {
          loyalty_at = SteadyClock::now() + kLoyaltyQuiet;
        }
      }
      const auto now = SteadyClock::now();
      if (now >= closes_at &&
          start("closes", [this, sessions, closed] {
            std::vector<std::pair<std::string, std::string>> built;
            {
              std::lock_guard held(*sessions);
              built.swap(*closed);
            }
            for (const auto& [date, session] : built) {
              util::logger("corvanto_pos::backoffice")->info("[sync] register session {} closed: its closes are built", session);
              build_session_closes(state_, date, session);
            }
            push_closes(state_);
          }))
        closes_at = now + kClosesEvery;
      if (take_feed_chain_request()) feeds_at = now;
      if (now >= feeds_at && start("feeds", [this] { run_feed_chain(state_); })) feeds_at = now + kFeedsEvery;
      if (now >= shelf_at && start("shelf labels", [this] { push_shelf_label_state(state_); })) shelf_at = now + kShelfEvery;
      if (loyalty_at && now >= *loyalty_at && start("loyalty", [this] { run_feed(state_, "loyalty"); }))
        loyalty_at.reset();
    }
    lock.lock();
  }
}

}  // namespace corvanto::app::backoffice
