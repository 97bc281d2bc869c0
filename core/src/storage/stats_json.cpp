// The JSON forms of the statistics records, in one place: the web front end reads these members
// in this order.
#include "storage/stats.hpp"

namespace corvanto::storage {
namespace {

using nlohmann::ordered_json;

// An absent value becomes an explicit JSON null, so the member is still written.
ordered_json optional_text(const std::optional<std::string>& value) {
  return value ? ordered_json(*value) : ordered_json(nullptr);
}

}  // namespace

// These names must match the variants in describe() for AgeBasis. The switch has no default, which
// lets a compiler warn about an enumerator added later; a value outside the enum falls through to
// "unused".
std::string_view age_basis_name(AgeBasis basis) {
  switch (basis) {
    case AgeBasis::Created:
      return "created";
    case AgeBasis::FirstActivity:
      return "first_activity";
    case AgeBasis::Unused:
      break;
  }
  return "unused";
}

// ordered_json keeps members in the order of their first assignment, so the sequence of lines here
// is the sequence in the output, and moving a line changes the text. A new field needs its line
// here as well as its entry in describe(), at the same position.
ordered_json to_json(const DatabaseStats& s) {
  ordered_json size = ordered_json::object();
  size["dbBytes"] = s.size.db_bytes;
  size["walBytes"] = s.size.wal_bytes;
  size["totalBytes"] = s.size.total_bytes;
  size["reclaimableBytes"] = s.size.reclaimable_bytes;

  ordered_json content = ordered_json::object();
  content["logBytes"] = s.content.log_bytes;
  content["imagesBytes"] = s.content.images_bytes;
  content["catalogBytes"] = s.content.catalog_bytes;
  content["closeQueueBytes"] = s.content.close_queue_bytes;

  const auto& c = s.counts;
  ordered_json counts = ordered_json::object();
  counts["events"] = c.events;
  counts["orders"] = c.orders;
  counts["tenders"] = c.tenders;
  counts["registerSessions"] = c.register_sessions;
  counts["staff"] = c.staff;
  counts["activeDevices"] = c.active_devices;
  counts["cachedImages"] = c.cached_images;
  counts["pendingCloses"] = c.pending_closes;
  counts["pendingOfflineCommands"] = c.pending_offline_commands;
  counts["openOrders"] = c.open_orders;
  counts["openRegisterSessions"] = c.open_register_sessions;

  ordered_json out = ordered_json::object();
  out["dbFile"] = s.db_file;
  // The nested objects are finished by now and not used again, so they are moved in without
  // copying.
  out["size"] = std::move(size);
  out["content"] = std::move(content);
  out["counts"] = std::move(counts);
  out["ageBasis"] = age_basis_name(s.age_basis);
  // Null exactly when `ageBasis` is "unused" for a record filled by stats(), which sets the two
  // together.
  out["since"] = optional_text(s.since);
  out["lastEventAt"] = optional_text(s.last_event_at);
  out["firstBusinessDate"] = optional_text(s.first_business_date);
  out["lastBusinessDate"] = optional_text(s.last_business_date);
  out["epoch"] = s.epoch;
  out["schemaAppVersion"] = optional_text(s.schema_app_version);
  return out;
}

// Member names and order follow describe() for ClearedHistory.
ordered_json to_json(const ClearedHistory& cleared) {
  ordered_json out = ordered_json::object();
  out["events"] = cleared.events;
  out["orders"] = cleared.orders;
  out["newEpoch"] = cleared.new_epoch;
  return out;
}

}  // namespace corvanto::storage
