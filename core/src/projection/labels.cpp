// Shelf-label bindings and the last price label made per item. Both tables survive a rebuild:
// every write replaces or deletes by key, so replaying the log over them gives the same rows.
#include "projection/arms.hpp"

namespace corvanto::projection::arms {

Applied shelf_label_bound(Replay& replay, const Event& event, const records::ShelfLabelBoundPayload& p) {
  static constexpr const char* sql =
      "INSERT OR REPLACE INTO shelf_label_bindings (connection_id, code, brand, item_id, "
      "layout_id, second_brand, second_item_id, split, bound_at, bound_by_staff_id) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)";
  auto& s = replay.statement(sql);
  bind_text(s, 1, p.connection_id);
  bind_text(s, 2, p.code);
  bind_text(s, 3, p.brand);
  bind_text(s, 4, p.item_id);
  bind_text(s, 5, p.layout_id);
  // A split means nothing without a second item, whatever the payload says.
  if (p.second) {
    bind_text(s, 6, p.second->brand);
    bind_text(s, 7, p.second->item_id);
    if (p.split)
      s.bindNoCopy(8, records::wire(*p.split).data());  // the wire names are literals
    else
      s.bind(8);
  } else {
    s.bind(6);
    s.bind(7);
    s.bind(8);
  }
  bind_text(s, 9, event.created_at);
  bind_text(s, 10, p.actor_staff_id);
  s.exec();
  return {};
}

Applied shelf_label_unbound(Replay& replay, const Event&, const records::ShelfLabelUnboundPayload& p) {
  static constexpr const char* sql =
      "DELETE FROM shelf_label_bindings WHERE connection_id = ?1 AND code = ?2";
  auto& s = replay.statement(sql);
  bind_text(s, 1, p.connection_id);
  bind_text(s, 2, p.code);
  s.exec();
  return {};
}

// One row per item: a later entry for the same item, in this run or a later one, replaces it.
Applied price_label_printed(Replay& replay, const Event& event,
                            const records::PriceLabelPrintedPayload& p) {
  static constexpr const char* sql =
      "INSERT OR REPLACE INTO price_labels_printed (brand, item_id, layout_id, key, name, "
      "price_minor, barcode, how, printed_at, printed_by_staff_id, copies) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)";
  const std::string how(records::wire(p.how));
  for (const auto& label : p.labels) {
    auto& s = replay.statement(sql);
    bind_text(s, 1, label.brand);
    bind_text(s, 2, label.item_id);
    bind_text(s, 3, label.layout_id);
    bind_text(s, 4, label.key);
    bind_text(s, 5, label.name);
    s.bind(6, static_cast<std::int64_t>(label.price_minor));
    bind_text(s, 7, label.barcode);
    bind_text(s, 8, how);
    bind_text(s, 9, event.created_at);
    bind_text(s, 10, p.actor_staff_id);
    if (label.copies)
      s.bind(11, static_cast<std::int64_t>(*label.copies));
    else
      s.bind(11);
    s.exec();
  }
  return {};
}

// One row that toggles; a resume without a reason clears the stored one.
Applied kiosk_pause_changed(Replay& replay, const Event& event,
                            const records::KioskPauseChangedPayload& p) {
  static constexpr const char* sql =
      "INSERT INTO kiosk_pause (id, paused, reason, changed_by_staff_id, changed_at) "
      "VALUES (1, ?1, ?2, ?3, ?4) ON CONFLICT(id) DO UPDATE SET paused = ?1, reason = ?2, "
      "changed_by_staff_id = ?3, changed_at = ?4";
  auto& s = replay.statement(sql);
  s.bind(1, event.type == "kiosk.paused" ? 1 : 0);
  bind_text(s, 2, p.reason);
  bind_text(s, 3, p.by_staff_id);
  bind_text(s, 4, event.created_at);
  s.exec();
  return {};
}

// A replica's copy of an event names no device (the cut drops it), and a row stored without one
// still names its kiosk in the payload. The row is the newest by place in the log, whatever
// order the events are applied in.
Applied kiosk_maintenance_recorded(Replay& replay, const Event& event,
                                   const records::KioskMaintenanceRecordedPayload& p) {
  const std::optional<std::string>& kiosk =
      event.device_id && !event.device_id->empty() ? event.device_id : p.device_id;
  if (!kiosk || kiosk->empty()) return {};
  static constexpr const char* sql =
      "INSERT INTO kiosk_maintenance_latest (device_id, action, occurred_at, epoch, seq) "
      "VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT(device_id) DO UPDATE SET action = excluded.action, "
      "occurred_at = excluded.occurred_at, epoch = excluded.epoch, seq = excluded.seq "
      "WHERE (excluded.epoch, excluded.seq) > (kiosk_maintenance_latest.epoch, "
      "kiosk_maintenance_latest.seq)";
  auto& s = replay.statement(sql);
  bind_text(s, 1, *kiosk);
  bind_text(s, 2, p.action);
  bind_text(s, 3, p.occurred_at);
  s.bind(4, static_cast<std::int64_t>(event.epoch));
  s.bind(5, static_cast<std::int64_t>(event.seq));
  s.exec();
  return {};
}

}  // namespace corvanto::projection::arms
