/*
 * Turns a projection error into text, once for messages and once for engineers' logs. Both methods
 * visit the same variant with one handler per case, so a case added to it does not compile until
 * both handle it.
 */
#include "projection/error.hpp"

#include "util/overloaded.hpp"

namespace corvanto::projection {

using util::Overloaded;

std::string ProjectionError::display() const {
  return std::visit(
      Overloaded{
          [](const Db& d) { return fmt::format("db: {}", d.error.message); },
          [](const Payload& p) {
            return fmt::format("bad payload for {} (epoch {}, seq {}): {}", p.event_type, p.epoch,
                               p.seq, p.source.text());
          },
          [](const MissingOrderId& m) {
            return fmt::format("{} (epoch {}, seq {}) has no orderId", m.event_type, m.epoch, m.seq);
          },
      },
      cause);
}

// {:?} quotes and escapes strings, and doubled braces print one. A missing order id reads:
// MissingOrderId { event_type: "order.closed", epoch: 2, seq: 7 }.
std::string ProjectionError::debug() const {
  return std::visit(
      Overloaded{
          [](const Db& d) { return fmt::format("Db({:?})", d.error.message); },
          [](const Payload& p) {
            return fmt::format("Payload {{ event_type: {:?}, epoch: {}, seq: {}, source: {:?} }}",
                               p.event_type, p.epoch, p.seq, p.source.text());
          },
          [](const MissingOrderId& m) {
            return fmt::format("MissingOrderId {{ event_type: {:?}, epoch: {}, seq: {} }}",
                               m.event_type, m.epoch, m.seq);
          },
      },
      cause);
}

}  // namespace corvanto::projection
