#pragma once
// Erased guests on the master: the erasure register beside the database, with a lock of its own,
// the pass at the master's start that erases again every guest a restored backup brought back,
// and the preview of an erasure. A part of the Engine (`Engine::erasures()`).
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>

#include "engine/engine_part.hpp"
#include "engine/error.hpp"
#include "erasure/register.hpp"
#include "records/command.hpp"
#include "records/customers.hpp"
#include "util/poison_mutex.hpp"

namespace corvanto::engine {

class Erasures : public EnginePart {
 public:
  using EnginePart::EnginePart;

  // Records each "customer.erased" among freshly stored events in the register, when the register
  // is set; never fails (its own failures are logged).
  void note(std::span<const records::Event> events);
  // At the master's start: erases again every registered guest the database shows present and
  // not erased (a restored backup), then keeps the register for `note`; kept even when a
  // re-erasure fails part-way, so that this run's erasures still reach the file. The number of
  // guests erased again, or the first failure.
  Result<std::int64_t> set_register(erasure::Register reg);
  // What an erasure of the customer would be blocked by and what it would touch.
  Result<records::CustomerErasurePreview> preview(const std::string& customer_id);
  // The customers the register lists (none without a register); takes the register's own lock,
  // so never call it under the engine lock.
  std::set<std::string> listed();

 private:
  // Never taken while the same caller holds the engine lock.
  util::PoisonMutex<std::optional<erasure::Register>> register_{
      util::LockRecovery{"erasure register lock", "corvanto_pos_core::engine"}};
};

}  // namespace corvanto::engine
