// One-off steps that fill in values an earlier release did not store. Each writes its work and
// the mark that says it is done in one transaction.
#include <optional>

#include <nlohmann/json.hpp>
#include <SQLiteCpp/Statement.h>

#include "db/migrations.hpp"
#include "db/transaction.hpp"
#include "util/log.hpp"
#include "util/try.hpp"

namespace corvanto::db {
namespace {

auto log() { return util::logger("corvanto_pos_core::db"); }

// Keeps SQL NULL apart from the empty string: NULL gives nullopt, '' gives a string of length 0.
std::optional<std::string> text_or_null(const SQLite::Column& column) {
  if (column.isNull()) return std::nullopt;
  return column.getString();
}

// Calling bind with the index alone binds NULL, so a NULL that text_or_null read is written back
// as NULL.
void bind_optional(SQLite::Statement& q, int index, const std::optional<std::string>& value) {
  if (value)
    q.bind(index, *value);
  else
    q.bind(index);
}

// Indent -1 puts everything on one line, and non-ASCII text stays as it is. With the replace
// handler a byte sequence that is not valid UTF-8 becomes U+FFFD; the default handler would throw
// and end the whole step.
std::string compact(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

// Every document stored before `simulated` existed counts as simulated.
Result<void> attribute_b2b_documents(Connection& conn) {
  if (!TRY(has_table(conn, "b2b_documents"))) return {};
  // Checked apart from `simulated` and added outside the transaction below, so a run that got only
  // this far finds the column in place and goes on with the rest.
  if (!TRY(has_column(conn, "b2b_documents", "seller_tin")))
    TRY(guard([&] { conn.exec("ALTER TABLE b2b_documents ADD COLUMN seller_tin TEXT"); }));
  if (TRY(has_column(conn, "b2b_documents", "simulated"))) return {};
  // The new column is itself the mark. If it were committed without the update, the check above
  // would end the next run early and the old rows would stay at 0.
  int marked = TRY(in_transaction(conn, [&] {
    // The default fills the existing rows with 0 as well; the update that follows turns exactly
    // those into 1, and later rows that give no value get 0.
    conn.exec("ALTER TABLE b2b_documents ADD COLUMN simulated INTEGER NOT NULL DEFAULT 0");
    return conn.exec("UPDATE b2b_documents SET simulated = 1");
  }));
  log()->info("db: b2b_documents.simulated added; {} earlier rows marked simulated", marked);
  return {};
}

// A document without history gets the rows it would have had: "requested" when queued and,
// unless it is still queued, "recorded" with its status.
Result<void> backfill_b2b_history(Connection& conn) {
  if (!TRY(has_table(conn, "b2b_documents")) || !TRY(has_table(conn, "b2b_document_history")))
    return {};
  struct Document {
    std::string id, status;
    std::optional<std::string> requested_by, requested_at, updated_at, prev_document_id,
        rsge_number;
  };
  // The list is read to its end before anything is written, so no open read of
  // b2b_document_history is under way while rows are added to it. A document that already has any
  // history row is left out, which makes a repeated run harmless.
  auto documents = TRY(guard([&] {
    SQLite::Statement q(conn,
                        "SELECT d.id, d.status, d.requested_by, d.requested_at, d.updated_at, "
                        "d.prev_document_id, d.rsge_number FROM b2b_documents d "
                        "WHERE NOT EXISTS (SELECT 1 FROM b2b_document_history h "
                        "WHERE h.document_id = d.id) ORDER BY d.requested_at, d.id");
    std::vector<Document> found;
    while (q.executeStep())
      found.push_back({q.getColumn(0).getString(), q.getColumn(1).getString(),
                       text_or_null(q.getColumn(2)), text_or_null(q.getColumn(3)),
                       text_or_null(q.getColumn(4)), text_or_null(q.getColumn(5)),
                       text_or_null(q.getColumn(6))});
    return found;
  }));
  for (const Document& d : documents) {
    // Both rows of one document together: a document with half a history would never be
    // looked at again.
    TRY(in_transaction(conn, [&] {
      SQLite::Statement requested(conn,
                                  "INSERT INTO b2b_document_history "
                                  "(document_id, at, actor, act, status, detail) "
                                  "VALUES (?1, ?2, ?3, 'requested', 'queued', ?4)");
      requested.bind(1, d.id);
      bind_optional(requested, 2, d.requested_at);
      bind_optional(requested, 3, d.requested_by);
      // A document that corrects none still gets the key, with a JSON null: {"corrects":null},
      // against {"corrects":"D1"} when prev_document_id is D1.
      nlohmann::json corrects = d.prev_document_id ? nlohmann::json(*d.prev_document_id) : nullptr;
      requested.bind(4, compact(nlohmann::json::object({{"corrects", corrects}})));
      requested.exec();
      // Leaves only the lambda for this document; the loop goes on with the next one. A queued
      // document thus ends up with a single row.
      if (d.status == "queued") return;
      SQLite::Statement recorded(conn,
                                 "INSERT INTO b2b_document_history "
                                 "(document_id, at, actor, act, status, detail) "
                                 "VALUES (?1, ?2, NULL, 'recorded', ?3, ?4)");
      recorded.bind(1, d.id);
      bind_optional(recorded, 2, d.updated_at);
      recorded.bind(3, d.status);
      nlohmann::json number = d.rsge_number ? nlohmann::json(*d.rsge_number) : nullptr;
      recorded.bind(4, compact(nlohmann::json::object({{"number", number}})));
      recorded.exec();
    }));
  }
  return {};
}

// The current unit cost of each stock unit is the cost of its latest receipt (ties: higher id).
Result<void> backfill_unit_costs(Connection& conn) {
  if (!TRY(has_table(conn, "stock_units")) || !TRY(has_column(conn, "stock_units", "cost_milli")))
    return {};
  // A filled cost_source on any row marks the step as done. The single UPDATE writes costs and
  // mark together, so it needs no transaction around it. Where no unit has a receipt with a cost,
  // no mark is set, and the next run looks again and changes 0 rows.
  int changed = TRY(guard([&] {
    SQLite::Statement any(
        conn, "SELECT EXISTS (SELECT 1 FROM stock_units WHERE cost_source IS NOT NULL)");
    any.executeStep();
    if (any.getColumn(0).getInt() != 0) return 0;
    // A latest receipt at 250 minor units gives cost_milli 250000. The outer EXISTS repeats the
    // subquery's conditions: without it, units that have no such receipt would have their cost set
    // to NULL and still be labelled 'receive'.
    return conn.exec(
        "UPDATE stock_units SET "
        "cost_milli = (SELECT m.unit_cost_minor * 1000 FROM stock_movements m "
        "WHERE m.stock_unit_id = stock_units.id AND m.kind = 'receive' "
        "AND m.unit_cost_minor IS NOT NULL ORDER BY m.created_at DESC, m.id DESC LIMIT 1), "
        "cost_source = 'receive' "
        "WHERE EXISTS (SELECT 1 FROM stock_movements m WHERE m.stock_unit_id = stock_units.id "
        "AND m.kind = 'receive' AND m.unit_cost_minor IS NOT NULL)");
  }));
  if (changed > 0) log()->info("db: backfilled the current unit cost of {} stock units", changed);
  return {};
}

// Devices whose policy lists jobs learn the "labels" job once; jobs_rev marks that it was done.
Result<void> grant_labels_job(Connection& conn) {
  if (!TRY(has_table(conn, "device_registry")) ||
      TRY(has_column(conn, "device_registry", "jobs_rev")))
    return {};
  int granted = TRY(in_transaction(conn, [&] {
    conn.exec("ALTER TABLE device_registry ADD COLUMN jobs_rev INTEGER NOT NULL DEFAULT 0");
    // New policies are gathered first and written after the inner block has closed the SELECT, so
    // the table is not changed while it is being read.
    std::vector<std::pair<std::string, std::string>> rewritten;
    {
      SQLite::Statement q(conn, "SELECT id, policy FROM device_registry WHERE policy IS NOT NULL");
      while (q.executeStep()) {
        auto policy = nlohmann::json::parse(q.getColumn(1).getString(), nullptr, false);
        if (!policy.is_object()) continue;  // also what does not parse
        auto jobs = policy.find("jobs");
        // A policy without a job list is left untouched rather than given a list holding only
        // "labels".
        if (jobs == policy.end() || !jobs->is_array()) continue;
        // The is_string test must come first, because get_ref throws on a value of another type.
        bool has_labels = std::any_of(jobs->begin(), jobs->end(), [](const nlohmann::json& job) {
          return job.is_string() && job.get_ref<const std::string&>() == "labels";
        });
        if (has_labels) continue;
        // `jobs` points into `policy`, so the text made on the next line holds the addition:
        // {"jobs":["a"]} becomes {"jobs":["a","labels"]}. The policy is written out whole, with
        // its object keys in sorted order.
        jobs->push_back("labels");
        rewritten.emplace_back(q.getColumn(0).getString(), compact(policy));
      }
    }
    // One statement serves all rows; it has to be reset after each run, since SQLite refuses new
    // values on a statement that has been stepped and not reset.
    SQLite::Statement update(conn, "UPDATE device_registry SET policy = ?2 WHERE id = ?1");
    for (const auto& [id, policy] : rewritten) {
      update.bind(1, id);
      update.bind(2, policy);
      update.exec();
      update.reset();
    }
    // Covers every device, also those whose policy was not changed. What stops a second run is the
    // column's existence, not this value.
    conn.exec("UPDATE device_registry SET jobs_rev = 1");
    return static_cast<int>(rewritten.size());
  }));
  log()->info("db: device job lists given labels: {}", granted);
  return {};
}

}  // namespace corvanto::db
