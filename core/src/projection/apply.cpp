// The dispatch by event kind: which kinds exist, which of them change nothing, which need an
// order id and which arm writes each one's rows.
#include "projection/apply.hpp"

#include <array>
#include <string_view>
#include <unordered_map>

#include "db/nullable.hpp"
#include "db/schema.hpp"
#include "projection/event_types.hpp"
#include "records/order.hpp"
#include "util/log.hpp"

namespace corvanto::projection {
namespace {

auto log() { return util::logger("corvanto_pos_core::projection"); }

struct Kind {
  std::string_view type;
  Arm arm;  // null: no effect, success at once without decoding
  bool needs_order_id = false;
};

constexpr auto kKinds = [] {
  std::array<Kind, kEventTypeCount> kinds{};
  std::size_t n = 0;
  each_event_type([&](const auto& row) { kinds[n++] = Kind{row.type, row.arm, row.needs_order_id}; });
  if (n != kinds.size()) throw "each_event_type lists a different number of types";
  return kinds;
}();

const Kind* find_kind(std::string_view type) {
  static const auto* index = [] {
    auto* map = new std::unordered_map<std::string_view, const Kind*>();
    for (const auto& kind : kKinds) map->emplace(kind.type, &kind);
    return map;
  }();
  auto found = index->find(type);
  return found == index->end() ? nullptr : found->second;
}

}  // namespace

Applied not_yet_projected(Replay&, const records::Event& event, bool) {
  log()->warn("no read-table arm yet for {} (epoch {}, seq {}); event left unprojected",
              event.type, event.epoch, event.seq);
  return {};
}

Replay::Replay(SQLite::Database& conn)
    : conn_(conn), kept_(db::ActiveStatements::for_connection(conn)) {}

SQLite::Statement& Replay::statement(const char* sql) {
  if (kept_) return kept_->get(conn_, sql);
  auto& slot = statements_[sql];
  if (!slot) {
    slot = std::make_unique<SQLite::Statement>(conn_, sql);
  } else {
    slot->reset();
    slot->clearBindings();
  }
  return *slot;
}

Applied Replay::apply(const records::Event& event) {
  const Kind* kind = find_kind(event.type);
  if (!kind) {
    log()->warn("ignoring unknown event type {} (epoch {}, seq {})", event.type, event.epoch,
                event.seq);
    return {};
  }
  if (!kind->arm) return {};
  TRY(kind->arm(*this, event, kind->needs_order_id));
  // The arm has just written the order's row with the record's opener and the event's date.
  if (known_ && event.order_id && event.type == "order.opened")
    if (const auto* opened = written_record<records::OrderOpenedPayload>())
      known_->keep({*event.order_id, opened->opened_by_staff_id, event.business_date,
                    opened->parent_order_id});
  // Whatever the kind: an order's lines, payments and status all decide whether it counts.
  if (event.order_id && keeps_kiosk_counts_) TRY(recount_kiosk_order(*event.order_id));
  return {};
}

db::Result<void> Replay::recount_kiosk_order(const std::string& order_id) {
  if (!keeps_kiosk_counts_) return {};
  return db::guard([&] {
    // Only an order the kiosk opened ever counts, and who opened an order is written once, with
    // its row: for any other order both sides of the recheck are empty, which one look at the
    // row tells for less than the recheck costs. An order with no row is rechecked in full.
    const KnownOrders::Order* known = known_order(order_id);
    bool other_opener = known && known->opened_by_staff_id != "kiosk";
    if (!known) {
      auto& row = statement(
          "SELECT opened_by_staff_id, business_date, parent_order_id FROM orders WHERE id = ?1");
      bind_text(row, 1, order_id);
      if (row.executeStep() && row.getColumn(0).isText()) {
        std::string opener = row.getColumn(0).getString();
        other_opener = opener != "kiosk";
        if (known_ && row.getColumn(1).isText())
          known_->keep({order_id, std::move(opener), row.getColumn(1).getString(),
                        db::optional_text(row.getColumn(2))});
      }
      row.reset();
    }
    if (other_opener) return;
    auto& read = statement(db::schema::kiosk_unpaid_recheck.c_str());
    bind_text(read, 1, order_id);
    read.executeStep();
    const auto kiosk_of = [&](int column) -> std::optional<std::string> {
      if (read.getColumn(column).isNull()) return std::nullopt;
      return read.getColumn(column).getString();
    };
    const auto kept = kiosk_of(0);
    const auto now = kiosk_of(1);
    read.reset();
    if (kept == now) return;
    if (kept) {
      auto& out = statement("DELETE FROM kiosk_unpaid_orders WHERE order_id = ?1");
      bind_text(out, 1, order_id);
      out.exec();
      auto& less = statement(
          "UPDATE kiosk_unpaid_counts SET open_unpaid = open_unpaid - 1 WHERE device_id = ?1");
      bind_text(less, 1, kept);
      less.exec();
    }
    if (now) {
      auto& in = statement("INSERT INTO kiosk_unpaid_orders (order_id, device_id) VALUES (?1, ?2)");
      bind_text(in, 1, order_id);
      bind_text(in, 2, now);
      in.exec();
      auto& more = statement(
          "INSERT INTO kiosk_unpaid_counts (device_id, open_unpaid) VALUES (?1, 1) "
          "ON CONFLICT (device_id) DO UPDATE SET open_unpaid = open_unpaid + 1");
      bind_text(more, 1, now);
      more.exec();
    }
  });
}

Applied Replay::apply_stored(const records::Event& event, std::string_view payload_text) {
  // Only a bump may find the held ticket still in memory; its arm writes it out when it is not a
  // whole-ticket bump of that ticket.
  if (held_ticket_ && event.type != "ticket.bumped") TRY(write_held_ticket());
  stored_payload_ = payload_text;
  auto applied = apply(event);
  stored_payload_.reset();
  return applied;
}

Applied Replay::apply_written(const records::Event& event, std::string_view payload_text,
                              const records::DraftedRecord& record) {
  written_payload_ = payload_text;
  written_record_ = &record;
  auto applied = apply(event);
  written_payload_.reset();
  written_record_ = nullptr;
  return applied;
}

records::Json parse_stored_payload(std::string_view text) {
  auto value = records::Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return nullptr;
  return value;
}

std::expected<void, ProjectionError> apply(SQLite::Database& conn, const records::Event& event) {
  Replay replay(conn);
  return replay.apply(event);
}

std::expected<void, ProjectionError> apply_written(SQLite::Database& conn,
                                                   const records::Event& event,
                                                   std::string_view payload_text,
                                                   const records::DraftedRecord& record,
                                                   KnownOrders* known) {
  Replay replay(conn);
  replay.know_orders(known);
  return replay.apply_written(event, payload_text, record);
}

db::Result<std::string> reporting_date(Replay& replay, const std::string& order_id,
                                       const records::Event& event) {
  if (const auto* known = replay.known_order(order_id)) return known->business_date;
  return db::guard([&] {
    auto& q = replay.statement("SELECT business_date FROM orders WHERE id = ?1");
    q.bind(1, order_id);
    std::string date = q.executeStep() ? q.getColumn(0).getString() : event.business_date;
    // Left mid-step, the statement's cursors would be saved and restored on every later write to
    // orders.
    q.reset();
    return date;
  });
}

db::Result<std::optional<std::string>> open_session_id(Replay& replay) {
  if (const auto* known = replay.known_open_session()) return *known;
  return db::guard([&]() -> std::optional<std::string> {
    // The greatest of each rather than ORDER BY ... LIMIT 1, which builds a temporary b-tree on
    // every run; opened_at is never NULL, so both pick the same row.
    auto& q = replay.statement(
        "SELECT max(id) FROM register_sessions WHERE closed_at IS NULL AND opened_at = "
        "(SELECT max(opened_at) FROM register_sessions WHERE closed_at IS NULL)");
    std::optional<std::string> id;
    if (q.executeStep() && !q.getColumn(0).isNull()) id = q.getColumn(0).getString();
    q.reset();
    return id;
  });
}

}  // namespace corvanto::projection
