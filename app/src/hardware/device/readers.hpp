#pragma once
// The reader threads a kind of device runs, one for each device open, each with the flag that
// stops it.
#include <atomic>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace corvanto::app::device {

using Readers = std::vector<std::pair<std::shared_ptr<std::atomic<bool>>, std::thread>>;

// Tells every reader to stop, then waits for each: all are told first, so they wind down together.
inline void stop_and_join(Readers& readers) {
  for (auto& [stop, thread] : readers) stop->store(true);
  for (auto& [stop, thread] : readers)
    if (thread.joinable()) thread.join();
}

}  // namespace corvanto::app::device
