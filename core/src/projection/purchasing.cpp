// The purchasing tables follow the purchasing events through the purchasing area.
#include "projection/arms.hpp"
#include "purchasing/purchasing.hpp"

namespace corvanto::projection::arms {

Applied purchasing_event(Replay& replay, const records::Event& event, bool) {
  // The text the payload is stored as, which becomes the filed document.
  std::optional<std::string_view> text = replay.stored_payload();
  if (!text) text = replay.written_payload();
  auto projected = corvanto::purchasing::project(replay.conn(), event, text);
  if (projected) return {};
  if (auto* read = std::get_if<records::ReadError>(&projected.error().cause))
    return std::unexpected(
        ProjectionError::Payload{event.type, event.epoch, event.seq, std::move(*read)});
  return std::unexpected(ProjectionError(std::get<db::Error>(std::move(projected.error().cause))));
}

}  // namespace corvanto::projection::arms
