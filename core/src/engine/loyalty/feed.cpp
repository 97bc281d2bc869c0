// The back office's loyalty as the engine's loyalty domain reads it: the reward holds settled here,
// and which pulled changes change something here.
#include <map>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>

#include <SQLiteCpp/Statement.h>

#include "engine/loyalty/loyalty.hpp"
#include "erasure/redact.hpp"
#include "queries/loyalty/loyalty.hpp"
#include "queries/loyalty/loyalty_reads.hpp"
#include "util/log.hpp"
#include "util/try.hpp"

namespace corvanto::engine::loyalty {

namespace {

constexpr std::string_view kFeedLog = "corvanto_pos_core::loyalty";

struct MemberRow {
  std::optional<std::string> code;
  bool left = false;
};

db::Result<std::optional<MemberRow>> member_row(SQLite::Database& conn, const std::string& customer_id,
                                                const std::string& program_id) {
  return db::guard([&]() -> std::optional<MemberRow> {
    SQLite::Statement q(conn, "SELECT code, left_at FROM loyalty_members WHERE customer_id = ?1 AND program_id = ?2");
    q.bind(1, customer_id);
    q.bind(2, program_id);
    if (!q.executeStep()) return std::nullopt;
    MemberRow row;
    if (!q.getColumn(0).isNull()) row.code = q.getColumn(0).getString();
    row.left = !q.getColumn(1).isNull();
    return row;
  });
}

// An entry id already in the ledger, or the back office's record of a hold reported from here.
db::Result<bool> known_entry(SQLite::Database& conn, const std::string& entry_id) {
  const std::string hold_key = entry_id.substr(0, entry_id.find(':'));
  return db::guard([&] {
    SQLite::Statement q(conn,
                        "SELECT EXISTS (SELECT 1 FROM loyalty_entries WHERE id = ?1) OR EXISTS (SELECT 1 "
                        "FROM loyalty_holds WHERE id = ?1 OR id = ?2)");
    q.bind(1, entry_id);
    q.bind(2, hold_key);
    q.executeStep();
    return q.getColumn(0).getInt() != 0;
  });
}

// sum + units, when it and units stay within what a balance can hold.
std::optional<std::int64_t> within_balance(std::int64_t sum, std::int64_t units) {
  std::int64_t total = 0;
  using ::corvanto::loyalty::kMaxUnits;
  if (units > kMaxUnits || units < -kMaxUnits || __builtin_add_overflow(sum, units, &total) || total > kMaxUnits ||
      total < -kMaxUnits)
    return std::nullopt;
  return total;
}

}  // namespace

db::Result<std::vector<records::LoyaltySettledHold>> settled_holds(SQLite::Database& conn) {
  static const std::string sql =
      "SELECT h.id, h.customer_id, h.program_id, h.cost, " + ::corvanto::loyalty_reads::hold_state_sql("h") +
      ", o.business_date, h.order_id, h.created_at, h.backoffice_hold FROM loyalty_holds h JOIN orders o ON "
      "o.id = h.order_id ORDER BY h.created_at, h.id";
  return db::guard([&] {
    SQLite::Statement q(conn, sql);
    std::vector<records::LoyaltySettledHold> holds;
    while (q.executeStep()) {
      records::LoyaltySettledHold h{q.getColumn(0).getString(), q.getColumn(1).getString(),
                                    q.getColumn(2).getString(), q.getColumn(3).getInt64(),
                                    q.getColumn(4).getString(), q.getColumn(5).getString(),
                                    q.getColumn(6).getString(), q.getColumn(8).getInt64() != 0,
                                    q.getColumn(7).getString()};
      if (h.state != "held") holds.push_back(std::move(h));
    }
    return holds;
  });
}

db::Result<Drafts> sync_drafts(SQLite::Database& conn, const std::vector<records::LoyaltySyncChange>& changes) {
  Drafts drafts;
  // Per (customer, programme): the ledger's sum and the entries of the batch taken so far.
  std::map<std::pair<std::string, std::string>, std::int64_t> sums;
  for (const auto& change : changes) {
    if (const auto* m = std::get_if<records::LoyaltyMemberChange>(&change.change)) {
      if (TRY(::corvanto::erasure::is_erased(conn, m->customer_id))) continue;
      const auto row = TRY(member_row(conn, m->customer_id, m->program_id));
      if (row && row->code == m->code && row->left == m->left_at.has_value()) continue;
      drafts.push_back(draft(std::nullopt, records::LoyaltyMemberSyncedPayload(*m)));
      continue;
    }
    const auto& e = std::get<records::LoyaltyEntryChange>(change.change);
    if (TRY(known_entry(conn, e.entry_id))) continue;
    const auto key = std::make_pair(e.customer_id, e.program_id);
    auto sum = sums.find(key);
    if (sum == sums.end()) {
      const std::int64_t ledger = TRY(::corvanto::loyalty::entries_sum(conn, e.customer_id, e.program_id));
      sum = sums.emplace(key, ledger).first;
    }
    const auto total = within_balance(sum->second, e.units);
    if (!total) {
      util::logger(kFeedLog)->warn("a pulled loyalty entry was larger than a balance can hold and was not written");
      continue;
    }
    sum->second = *total;
    drafts.push_back(draft(std::nullopt, records::LoyaltyEntrySyncedPayload{e.entry_id, e.customer_id, e.program_id,
                                                                            e.entry_kind, e.units, e.business_date,
                                                                            e.origin_venue, e.revision}));
  }
  return drafts;
}

}  // namespace corvanto::engine::loyalty
