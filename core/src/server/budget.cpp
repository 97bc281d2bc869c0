#include "server/budget.hpp"

#include <algorithm>

namespace corvanto::server {

RefusalBudget::RefusalBudget(Clock now)
    : now_(now ? std::move(now) : Clock([] { return std::chrono::steady_clock::now(); })),
      table_(util::LockRecovery{"refusal budget lock", "corvanto_pos_core::server"}) {}

std::shared_ptr<RefusalBudget> RefusalBudget::shared() {
  static const auto budget = std::make_shared<RefusalBudget>();
  return budget;
}

bool RefusalBudget::window_over(const Window& w, std::chrono::steady_clock::time_point now) const {
  return std::chrono::duration_cast<std::chrono::seconds>(now - w.start).count() >= kRefusalWindowSeconds;
}

bool RefusalBudget::blocked(const Window& w, std::chrono::steady_clock::time_point now) const {
  return !window_over(w, now) && w.refusals >= kRefusalsPerWindow;
}

bool RefusalBudget::allows(const std::string& address) {
  const auto now = now_();
  auto table = table_.lock();
  const auto found = table->find(address);
  return found == table->end() || !blocked(found->second, now);
}

void RefusalBudget::record(const std::string& address) {
  const auto now = now_();
  auto table = table_.lock();
  if (table->size() >= kRefusalAddresses && !table->contains(address)) {
    // Room is made from what no longer counts, then from the oldest address still allowed: a
    // crowd of new addresses must not free one that is shut out.
    std::erase_if(*table, [&](const auto& entry) { return window_over(entry.second, now); });
    if (table->size() >= kRefusalAddresses) {
      auto oldest = table->end();
      for (auto it = table->begin(); it != table->end(); ++it)
        if (!blocked(it->second, now) && (oldest == table->end() || it->second.start < oldest->second.start))
          oldest = it;
      // Every address held is shut out: this one goes uncounted rather than free one of them.
      if (oldest == table->end()) return;
      table->erase(oldest);
    }
  }
  auto [entry, added] = table->try_emplace(address, Window{now, 0});
  if (window_over(entry->second, now))
    entry->second = Window{now, 1};
  else
    ++entry->second.refusals;
}

}  // namespace corvanto::server
