#pragma once
// Payload intake for handlers: the record of a command's kind, or the intake's refusal as the
// engine's error. The walks and messages live with the records (records/intake.hpp). And the
// drafts handlers return, each typed by its payload record.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/error.hpp"
#include "projection/event_types.hpp"
#include "records/command.hpp"
#include "records/intake.hpp"
#include "records/sorted_text.hpp"

namespace corvanto::engine {

using records::amount_out_of_bounds;
using records::longest_string_over;

// Texts at most 4000 characters, amounts whole and below 2^53, then the decoded record; each
// refused with "INVARIANT" naming the command's kind.
template <records::Codable T>
Result<T> parse_payload(const records::Command& command) {
  auto record = records::decode_payload<T>(command);
  if (!record) return std::unexpected(EngineError(std::move(record).error()));
  return std::move(*record);
}

// "<label>: `<path>` is over 4000 characters" for documents stored outside a command.
inline Result<void> require_text_caps(std::string_view label, const records::Json& value) {
  auto capped = records::require_text_caps(label, value);
  if (!capped) return std::unexpected(EngineError(std::move(capped).error()));
  return {};
}

// A draft carrying its record and the payload's text written from it, so that the append writes
// no text and the projection reads none back.
template <records::DescribedRecord P>
records::EventDraft drafted(std::string_view type, std::optional<std::string> order_id, P payload) {
  auto record = std::make_shared<const P>(std::move(payload));
  records::EventDraft out{std::string(type), std::move(order_id), records::to_json(*record)};
  out.written_text = records::write_sorted_text(*record);
  out.record = {std::move(record), &records::record_key<P>};
  return out;
}

// The draft of the one event whose payload record is P, its type taken from the list of event
// types.
template <records::DescribedRecord P>
records::EventDraft draft(std::optional<std::string> order_id, P payload) {
  return drafted(projection::event_type_of<P>(), std::move(order_id), std::move(payload));
}

// The draft of an event whose payload record more than one type carries: the type is named, and
// checked when compiled against the list.
template <records::DescribedRecord P>
records::EventDraft draft(projection::TypeCarrying<std::type_identity_t<P>> type,
                          std::optional<std::string> order_id, P payload) {
  return drafted(type.type, std::move(order_id), std::move(payload));
}

// A handler's one draft as its list, moved in: a braced list copies its elements, and with them
// the payload's value and text.
inline std::vector<records::EventDraft> one_draft(records::EventDraft only) {
  std::vector<records::EventDraft> out;
  out.push_back(std::move(only));
  return out;
}

}  // namespace corvanto::engine
