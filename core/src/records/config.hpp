#pragma once
// The payload of "config.updated".
#include <optional>
#include <string>
#include <vector>

#include "records/codec.hpp"

namespace corvanto::records {

// One logged change of "config.updated".
struct ConfigValueChange {
  std::string key;
  std::optional<std::string> before;
  std::string after;
  bool operator==(const ConfigValueChange&) const = default;
};

// The payload of "config.updated": every changed key, and the values of the logged ones.
struct ConfigUpdatedPayload {
  std::vector<std::string> keys;
  std::vector<ConfigValueChange> values;
  bool operator==(const ConfigUpdatedPayload&) const = default;
};

constexpr auto describe(Tag<ConfigValueChange>) {
  return record<ConfigValueChange>(
      "ConfigValueChange", skip_unknown, field("key", &ConfigValueChange::key),
      field("before", &ConfigValueChange::before), field("after", &ConfigValueChange::after));
}
// `values` is left out when empty.
constexpr auto describe(Tag<ConfigUpdatedPayload>) {
  return record<ConfigUpdatedPayload>(
      "ConfigUpdatedPayload", skip_unknown, field("keys", &ConfigUpdatedPayload::keys),
      field("values", &ConfigUpdatedPayload::values).defaulted().omit_default());
}

}  // namespace corvanto::records
