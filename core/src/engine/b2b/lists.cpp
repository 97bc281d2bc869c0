// The revenue-service outbox's lists and counts, the purge of simulated documents, and the answers
// given at the service to documents addressed to the venue.
#include <fmt/format.h>
#include <SQLiteCpp/Statement.h>

#include "db/nullable.hpp"
#include "db/transaction.hpp"
#include "engine/b2b/b2b.hpp"
#include "engine/b2b/outbox.hpp"
#include "util/time.hpp"
#include "util/try.hpp"
#include "util/utf8.hpp"

namespace corvanto::engine {

using records::B2bDocumentRow;

namespace {

// Runs one select over b2b_documents with the columns b2b_row expects. The tail follows the table
// name directly, so it must begin with a space; it is SQL text, and values belong in `bind`, which
// runs before the first step.
template <class Bind>
db::Result<std::vector<B2bDocumentRow>> select_documents(SQLite::Database& conn, std::string_view tail, Bind&& bind) {
  return db::guard([&] {
    SQLite::Statement q(conn, fmt::format("SELECT {} FROM b2b_documents{}", b2b::kRowColumns, tail));
    bind(q);
    std::vector<B2bDocumentRow> rows;
    while (q.executeStep()) rows.push_back(b2b::b2b_row(q));
    return rows;
  });
}

// Trimmed; none when absent or blank.
std::optional<std::string> company_number(const std::optional<std::string>& tin) {
  // Used both when an answer is stored and when answers are looked up, so an absent number and a
  // blank one end as the same NULL.
  if (!tin) return std::nullopt;
  const auto trimmed = util::utf8::trim(*tin);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

}  // namespace

// Builds the WHERE clause from the filters that are set; with none set, every document is
// eligible.
Result<std::vector<B2bDocumentRow>> B2bOutbox::documents_list(const records::B2bDocumentFilter& filter,
                                                              std::int64_t limit, std::int64_t offset) {
  std::vector<std::string> conditions;
  std::vector<std::string> values;
  // Adds a condition and its value together. The placeholders are unnumbered and take their
  // positions from the order in the text, so both lists must grow in step.
  const auto when = [&](const std::optional<std::string>& value, std::string_view condition) {
    if (!value) return;
    conditions.emplace_back(condition);
    values.push_back(*value);
  };
  when(filter.status, "status = ?");
  when(filter.kind, "kind = ?");
  when(filter.order_id, "order_id = ?");
  // Both ends of the date range are included.
  when(filter.from_date, "business_date >= ?");
  when(filter.to_date, "business_date <= ?");
  when(filter.seller_tin, "seller_tin = ?");
  std::string tail;
  // Kept apart from the text values because it is bound as an integer. It has to be the last
  // condition, since its value is bound after all of theirs.
  if (filter.simulated) conditions.emplace_back("simulated = ?");
  if (!conditions.empty()) tail = fmt::format(" WHERE {}", fmt::join(conditions, " AND "));
  // The id settles equal request times, so that rows keep a fixed order from one page to the next.
  tail += " ORDER BY requested_at DESC, id DESC LIMIT ? OFFSET ?";
  auto guard = lock();
  return TRY(select_documents(guard->conn, tail, [&](SQLite::Statement& q) {
    // With status, kind and simulated set, they take positions 1, 2 and 3, the limit 4 and the
    // offset 5. With no filter, the limit is 1 and the offset 2.
    int at = 1;
    for (const auto& value : values) q.bind(at++, value);
    if (filter.simulated) q.bind(at++, *filter.simulated ? 1 : 0);
    q.bind(at++, static_cast<int64_t>(limit));
    q.bind(at, static_cast<int64_t>(offset));
  }));
}

Result<std::vector<B2bDocumentRow>> B2bOutbox::documents_for_order(const std::string& order_id) {
  auto guard = lock();
  return TRY(select_documents(guard->conn, " WHERE order_id = ?1 ORDER BY requested_at ASC",
                              [&](SQLite::Statement& q) { q.bind(1, order_id); }));
}

Result<std::vector<B2bDocumentRow>> B2bOutbox::documents_for_customer(const std::string& customer_id,
                                                                      std::int64_t limit) {
  auto guard = lock();
  return TRY(select_documents(guard->conn, " WHERE customer_id = ?1 ORDER BY requested_at DESC, id DESC LIMIT ?2",
                              [&](SQLite::Statement& q) {
                                q.bind(1, customer_id);
                                // SQLite reads a negative limit as no limit.
                                q.bind(2, static_cast<int64_t>(limit));
                              }));
}

Result<std::vector<records::B2bHistoryEntry>> B2bOutbox::history_for_order(const std::string& order_id) {
  auto guard = lock();
  return TRY(db::guard([&] {
    // History rows hold only the document's id, so the order is reached through the join. Sorting
    // by the entry's own id gives the order of the entries even where their times are equal. The
    // columns are read by place below, so the two lists must stay in the same order.
    SQLite::Statement q(guard->conn,
                        "SELECT h.id, h.document_id, h.at, h.actor, h.act, h.status, h.detail "
                        "FROM b2b_document_history h JOIN b2b_documents d ON d.id = h.document_id "
                        "WHERE d.order_id = ?1 ORDER BY h.id ASC");
    q.bind(1, order_id);
    std::vector<records::B2bHistoryEntry> entries;
    while (q.executeStep())
      entries.push_back({q.getColumn(0).getInt64(), q.getColumn(1).getString(), q.getColumn(2).getString(),
                         db::optional_text(q.getColumn(3)), q.getColumn(4).getString(), q.getColumn(5).getString(),
                         db::optional_text(q.getColumn(6))});
    return entries;
  }));
}

// Counts documents per seller number, with real and simulated ones apart: a seller with both kinds
// gets two rows. Documents without a seller number form a group of their own, as GROUP BY puts
// NULLs together, and real documents come first.
Result<std::vector<records::B2bSellerCount>> B2bOutbox::seller_counts() {
  auto guard = lock();
  return TRY(db::guard([&] {
    SQLite::Statement q(guard->conn,
                        "SELECT seller_tin, simulated, COUNT(*) FROM b2b_documents GROUP BY seller_tin, simulated "
                        "ORDER BY simulated, seller_tin");
    std::vector<records::B2bSellerCount> counts;
    while (q.executeStep())
      counts.push_back({db::optional_text(q.getColumn(0)), q.getColumn(1).getInt64() != 0, q.getColumn(2).getInt64()});
    return counts;
  }));
}

// Removes simulated documents, their history and simulated answers in one transaction, so that a
// failure part way does not leave history deleted while its documents remain.
Result<std::int64_t> B2bOutbox::purge_simulated() {
  auto guard = lock();
  auto& conn = guard->conn;
  // The history is found through its documents, so it goes first.
  return TRY(db::in_transaction(conn, [&] {
    conn.exec("DELETE FROM b2b_document_history WHERE document_id IN (SELECT id FROM b2b_documents WHERE simulated = 1)");
    // Only this count is returned; deleted history entries and answers are not part of it.
    const std::int64_t deleted = conn.exec("DELETE FROM b2b_documents WHERE simulated = 1");
    conn.exec("DELETE FROM b2b_account_answers WHERE simulated = 1");
    return deleted;
  }));
}

// Stores the answer given to a document addressed to the venue. It is checked in full before the
// lock is taken, and b2b_documents is not touched.
Result<void> B2bOutbox::record_answer(const std::string& actor, const records::B2bAnswerRequest& request) {
  if (request.kind != "waybill" && request.kind != "invoice")
    return std::unexpected(invariant(fmt::format("unknown b2b document kind {}", request.kind)));
  // A waybill can be confirmed or rejected, an invoice only confirmed.
  if (request.answer != "confirmed" && !(request.answer == "rejected" && request.kind == "waybill"))
    return std::unexpected(invariant(fmt::format("a {} cannot be answered {}", request.kind, request.answer)));
  // Trimmed before the test, so a reference of blanks alone is refused, and the trimmed form is
  // the one stored.
  const std::string external_ref(util::utf8::trim(request.external_ref));
  if (external_ref.empty()) return std::unexpected(invariant("an answer needs the authority's document id"));
  auto guard = lock();
  const auto now = util::rfc3339_millis(clock());
  TRY(db::guard([&] {
    // A plain INSERT, so an earlier answer to the same document is not overwritten.
    SQLite::Statement q(guard->conn,
                        "INSERT INTO b2b_account_answers (kind, external_ref, company_tin, simulated, answer, "
                        "number, actor, at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
    q.bind(1, request.kind);
    q.bind(2, external_ref);
    if (auto tin = company_number(request.company_tin))
      q.bind(3, *tin);
    else
      q.bind(3);
    q.bind(4, request.simulated ? 1 : 0);
    q.bind(5, request.answer);
    if (request.number)
      q.bind(6, *request.number);
    else
      q.bind(6);
    q.bind(7, actor);
    q.bind(8, now);
    q.exec();
  }));
  return {};
}

// Lists the answers stored for one company number, real or simulated, in the order of their ids.
// Without a number it gives those stored without one, not those of all companies.
Result<std::vector<records::B2bAnswerRow>> B2bOutbox::answers(const std::optional<std::string>& company_tin,
                                                              bool simulated) {
  const auto tin = company_number(company_tin);
  auto guard = lock();
  return TRY(db::guard([&] {
    // IS is needed because "= NULL" matches no row in SQL, which would hide answers stored without
    // a company number. The LEFT JOIN keeps an answer whose actor has no staff row; its name is
    // then empty.
    SQLite::Statement q(guard->conn,
                        "SELECT a.kind, a.external_ref, a.answer, a.number, a.actor, s.name, a.at "
                        "FROM b2b_account_answers a LEFT JOIN staff s ON s.id = a.actor "
                        "WHERE a.company_tin IS ?1 AND a.simulated = ?2 ORDER BY a.id ASC");
    if (tin)
      q.bind(1, *tin);
    else
      q.bind(1);
    q.bind(2, simulated ? 1 : 0);
    std::vector<records::B2bAnswerRow> rows;
    while (q.executeStep())
      rows.push_back({q.getColumn(0).getString(), q.getColumn(1).getString(), q.getColumn(2).getString(),
                      db::optional_text(q.getColumn(3)), q.getColumn(4).getString(),
                      db::optional_text(q.getColumn(5)), q.getColumn(6).getString()});
    return rows;
  }));
}

}  // namespace corvanto::engine
