#pragma once
// The answers of the screens' commands that are records of their own.
#include <optional>
#include <string>
#include <vector>

#include "queries/order_view.hpp"
#include "records/codec.hpp"
#include "records/command.hpp"

namespace corvanto::app::commands {

// What `submit_command` answers: the command's events (or those stored for an earlier delivery
// of it), whether they are that earlier answer, the local order id of a command held offline
// (none whenever it reached an engine), and, when the page asked for it, the order its events
// name as read right after they were stored, so that the page need not ask again.
struct SubmitOutcome {
  std::vector<records::Event> events;
  bool duplicate = false;
  std::optional<std::string> buffered_local_order_id;
  std::optional<queries::OrderView> order;
  bool operator==(const SubmitOutcome&) const = default;
};

constexpr auto describe(records::Tag<SubmitOutcome>) {
  using namespace records;
  return record<SubmitOutcome>("SubmitOutcome", skip_unknown,
                               field("events", &SubmitOutcome::events),
                               field("duplicate", &SubmitOutcome::duplicate),
                               field("bufferedLocalOrderId", &SubmitOutcome::buffered_local_order_id),
                               field("order", &SubmitOutcome::order).defaulted().omit_none());
}

// A built-in second screen; the desktop has none.
struct SecondScreenInfo {
  bool present = false;
  std::optional<std::int64_t> width;
  std::optional<std::int64_t> height;
  bool operator==(const SecondScreenInfo&) const = default;
};

constexpr auto describe(records::Tag<SecondScreenInfo>) {
  using namespace records;
  return record<SecondScreenInfo>("SecondScreenInfo", skip_unknown,
                                  field("present", &SecondScreenInfo::present),
                                  field("width", &SecondScreenInfo::width),
                                  field("height", &SecondScreenInfo::height));
}

}  // namespace corvanto::app::commands
