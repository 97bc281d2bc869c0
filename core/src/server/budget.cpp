#include "server/budget.hpp"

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

bool RefusalBudget::allows(const std::string& address) {
  const auto now = now_();
  auto table = table_.lock();
  const auto found = table->find(address);
  return found == table->end() || window_over(found->second, now) || found->second.refusals < kRefusalsPerWindow;
}

void RefusalBudget::record(const std::string& address) {
  const auto now = now_();
  auto table = table_.lock();
  if (table->size() >= kRefusalAddresses && !table->contains(address)) table->clear();
  auto [entry, added] = table->try_emplace(address, Window{now, 0});
  if (window_over(entry->second, now))
    entry->second = Window{now, 1};
  else
    ++entry->second.refusals;
}

}  // namespace corvanto::server
