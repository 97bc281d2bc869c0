#include "replica/staged.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <map>
#include <span>

#include <signal.h>
#include <unistd.h>

#include <SQLiteCpp/Statement.h>
#include <fmt/format.h>

#include "db/db.hpp"
#include "db/schema.hpp"

namespace corvanto::replica {

namespace {

using engine::reference::kReplicatedTables;

// Pieces read and not yet loaded past this many bytes hold the download back.
constexpr std::size_t kBehindBytes = 8 * 1024 * 1024;
// Buffers of read pieces kept for the next pieces.
constexpr std::size_t kSpares = 4;

ReplicaError bad_body(std::string text) { return {ReplicaError::Kind::BadSnapshot, 0, 0, 0, 0, std::move(text)}; }

// A program killed during a re-sync leaves its side file (or an older build's download spool)
// behind; the next re-sync removes those whose program is gone, so they cannot pile up.
void sweep_left_behind(const std::filesystem::path& dir) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    constexpr std::string_view prefix = "snapshot-";
    if (!name.starts_with(prefix)) continue;
    const std::string_view rest = std::string_view(name).substr(prefix.size());
    const auto dot = rest.find('.');
    if (dot == std::string_view::npos || (rest.substr(dot) != ".db" && rest.substr(dot) != ".part")) continue;
    pid_t pid = 0;
    const auto [end, err] = std::from_chars(rest.data(), rest.data() + dot, pid);
    if (err != std::errc() || end != rest.data() + dot || pid <= 0) continue;
    if (pid != ::getpid() && (::kill(pid, 0) == 0 || errno != ESRCH)) continue;
    std::error_code ignored;
    std::filesystem::remove(entry.path(), ignored);
  }
}

// The orders' numbers counted per date as the rows go by, as `order_number_counts_fill` counts
// them from the table once it is filled: each row with an order number counts on its date. A date
// that is not text would be stored as the column's text of it, which only the fill reproduces:
// then the count is left to the fill.
class RowsSeen final : public rows::RowSink {
 public:
  RowsSeen(rows::RowSink& into, bool counting) : into_(into), counting_(counting) {}

  void begin(std::string_view table) override {
    orders_ = counting_ && table == "orders";
    into_.begin(table);
  }
  std::vector<rows::Member>& row_space() override { return *(row_ = &into_.row_space()); }
  void end_row(std::size_t members, bool same_keys) override {
    if (orders_) take(std::span<const rows::Member>(row_->data(), members), same_keys);
    into_.end_row(members, same_keys);
  }

  // Whether `counts` holds the fill's answer.
  bool exact() const { return exact_; }
  const std::map<std::string, std::int64_t, std::less<>>& counts() const { return counts_; }

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  void take(std::span<const rows::Member> row, bool same_keys) {
    // A row of the keys of the row before has them in the same places; its members' own keys are
    // not filled in. Of a key given twice the last is the one stored.
    if (!same_keys) {
      date_ = number_ = kNone;
      for (std::size_t i = 0; i < row.size(); ++i) {
        if (row[i].key == "business_date") date_ = i;
        else if (row[i].key == "order_number") number_ = i;
      }
    }
    if (number_ == kNone || row[number_].kind == rows::Member::Kind::null) return;
    if (date_ == kNone || row[date_].kind != rows::Member::Kind::text) {
      exact_ = false;
      return;
    }
    const std::string& date = row[date_].text;
    if (auto found = counts_.find(date); found != counts_.end())
      ++found->second;
    else
      counts_.emplace(date, 1);
  }

  rows::RowSink& into_;
  const bool counting_;
  std::vector<rows::Member>* row_ = nullptr;
  bool orders_ = false;
  bool exact_ = true;
  std::size_t date_ = kNone, number_ = kNone;
  std::map<std::string, std::int64_t, std::less<>> counts_;
};

}  // namespace

Copy copy_of(SQLite::Database& replica, std::string_view table) {
  // The table name is one of the fixed list, never outside input.
  if (replica.execAndGet(fmt::format("SELECT count(*) FROM pragma_foreign_key_list('{}')", table)).getInt() > 0)
    return Copy::by_row;
  std::vector<std::string> triggers;
  SQLite::Statement named(replica, "SELECT name FROM main.sqlite_schema WHERE type = 'trigger' AND tbl_name = ?1");
  named.bind(1, std::string(table));
  while (named.executeStep()) triggers.push_back(named.getColumn(0).getString());
  if (triggers.empty()) return Copy::whole;
  const auto& counting = db::schema::order_number_counts_trigger_names;
  if (table == "orders" && triggers.size() == counting.size() &&
      std::ranges::all_of(triggers, [&](const std::string& t) { return std::ranges::find(counting, t) != counting.end(); }))
    return Copy::whole_then_counted;
  return Copy::by_row;
}

Result<std::unique_ptr<StagedSnapshot>> StagedSnapshot::create(SQLite::Database& replica, std::filesystem::path file) {
  std::error_code ec;
  sweep_left_behind(file.parent_path());
  std::filesystem::remove(file, ec);
  std::unique_ptr<StagedSnapshot> made;
  auto done = db::guard([&] {
    std::vector<std::string> schema;
    for (const auto table : kReplicatedTables) {
      SQLite::Statement sql(replica, "SELECT sql FROM main.sqlite_schema WHERE type = 'table' AND name = ?1");
      sql.bind(1, std::string(table));
      if (!sql.executeStep()) throw SQLite::Exception(fmt::format("no table {} in the replica", table));
      schema.push_back(sql.getColumn(0).getString());
      // A table copied row by row needs no indexes here but those of its own definition. The
      // others' indexes are kept up as the rows go in rather than built once over them at the
      // end: building them is time after the body's last byte, while the thread that inserts the
      // rows waits on the download for much of it, so keeping them up there costs the load little.
      if (copy_of(replica, table) == Copy::by_row) continue;
      SQLite::Statement index(replica, "SELECT sql FROM main.sqlite_schema WHERE type = 'index' AND tbl_name = ?1 "
                                       "AND sql IS NOT NULL");
      index.bind(1, std::string(table));
      while (index.executeStep()) schema.push_back(index.getColumn(0).getString());
    }
    // The orders' counts per date are filled here, off the replica's lock, and copied in whole.
    const bool counted = copy_of(replica, "orders") == Copy::whole_then_counted;
    if (counted) {
      SQLite::Statement sql(replica, "SELECT sql FROM main.sqlite_schema WHERE type = 'table' AND name = "
                                     "'order_number_counts'");
      if (!sql.executeStep()) throw SQLite::Exception("no table order_number_counts in the replica");
      schema.push_back(sql.getColumn(0).getString());
    }
    made.reset(new StagedSnapshot(file, std::move(schema), counted));
  });
  if (!done) return std::unexpected(ReplicaError::db(done.error()));
  return made;
}

void StagedSnapshot::lay_out() {
  conn_ = std::make_unique<SQLite::Database>(file_.native(),
                                             SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_NOMUTEX);
  // A file of this load alone, thrown away if the load fails: no journal, no syncing, and a
  // cache large enough for the pages of the indexes being filled. Its pages are the largest
  // SQLite has: the rows are written, indexed and read again in a sixteenth as many pages, and
  // the replica's copy moves rows, not pages, so its own page size need not be the same.
  conn_->exec("PRAGMA page_size = 65536; PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; "
              "PRAGMA locking_mode = EXCLUSIVE; PRAGMA temp_store = MEMORY; PRAGMA cache_size = -65536; "
              "PRAGMA foreign_keys = OFF");
  // One write of the whole schema rather than one per table.
  SQLite::Transaction schema(*conn_);
  for (const auto& sql : schema_) conn_->exec(sql);
  schema.commit();
}

StagedSnapshot::~StagedSnapshot() {
  abandon();
  if (thread_.joinable()) thread_.join();
  conn_.reset();
  std::error_code ec;
  std::filesystem::remove(file_, ec);
}

void StagedSnapshot::start() {
  thread_ = std::thread([this] {
    load([this] { return pull(); });
    stop();
  });
}

void StagedSnapshot::read_now(const rows::Pieces& next) {
  load(next);
  stop();
}

void StagedSnapshot::stop() {
  std::function<void()> wake;
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    waiting_.clear();
    waiting_bytes_ = 0;
    // Set under the lock, so that a waiter checking `done` after it gave its wake sees it.
    done_.store(true);
    wake = std::exchange(on_read_, nullptr);
  }
  if (wake) wake();
}

void StagedSnapshot::when_read(std::function<void()> wake) {
  {
    std::lock_guard lock(mutex_);
    if (!stopped_ || !wake) {
      on_read_ = std::move(wake);
      return;
    }
  }
  wake();
}

bool StagedSnapshot::take(std::string_view piece) {
  {
    std::string copy;
    {
      std::lock_guard lock(mutex_);
      if (stopped_) return false;
      if (!spare_.empty()) {
        copy = std::move(spare_.back());
        spare_.pop_back();
      }
    }
    // Copied outside the lock, into a buffer the reading has let go where there is one.
    copy.assign(piece);
    std::lock_guard lock(mutex_);
    if (stopped_) return false;
    waiting_.push_back(std::move(copy));
    waiting_bytes_ += piece.size();
  }
  arrived_.notify_one();
  return true;
}

bool StagedSnapshot::behind() const {
  std::lock_guard lock(mutex_);
  return !stopped_ && waiting_bytes_ > kBehindBytes;
}

void StagedSnapshot::finish() {
  {
    std::lock_guard lock(mutex_);
    finished_ = true;
  }
  arrived_.notify_one();
}

void StagedSnapshot::abandon() {
  {
    std::lock_guard lock(mutex_);
    abandoned_ = true;
  }
  arrived_.notify_one();
}

std::string_view StagedSnapshot::pull() {
  std::unique_lock lock(mutex_);
  arrived_.wait(lock, [&] { return abandoned_ || finished_ || !waiting_.empty(); });
  // An abandoned body ends here, where it stands, and is never applied.
  if (abandoned_ || waiting_.empty()) return {};
  // A few buffers go round between the download and the reading rather than one made per piece.
  if (spare_.size() < kSpares && reading_.capacity() > 0) {
    reading_.clear();
    spare_.push_back(std::move(reading_));
  }
  reading_ = std::move(waiting_.front());
  waiting_.pop_front();
  waiting_bytes_ -= reading_.size();
  if (auto wake = std::exchange(on_read_, nullptr)) {
    lock.unlock();
    wake();
  }
  return reading_;
}

void StagedSnapshot::load(const rows::Pieces& next) {
  std::optional<rows::BodyFault> fault;
  std::pair<std::int64_t, std::int64_t> at{0, 0};
  auto loaded = db::guard([&] {
    // Made here, on the reading thread, while the download starts and with no lock of the replica.
    lay_out();
    SQLite::Transaction tx(*conn_);
    rows::TableWriter writer(*conn_);
    // The rows are inserted on a thread of their own while this one reads on.
    rows::PipedRows piped(writer);
    auto take = [&](std::string_view name) {
      const auto found = std::ranges::find(kReplicatedTables, name);
      if (found == kReplicatedTables.end()) return false;
      carried_[static_cast<std::size_t>(found - kReplicatedTables.begin())] = true;
      return true;
    };
    RowsSeen seen(piped, counted_);
    auto read = rows::read_body(next, seen, take);
    if (!read) {
      fault = std::move(read.error());
      return;
    }
    piped.finish();
    at = *read;
    if (counted_ && seen.exact()) {
      SQLite::Statement insert(*conn_, "INSERT INTO order_number_counts (business_date, numbered) VALUES (?1, ?2)");
      for (const auto& [date, numbered] : seen.counts()) {
        insert.reset();
        insert.bind(1, date);
        insert.bind(2, numbered);
        insert.exec();
      }
    } else if (counted_) {
      conn_->exec(std::string(db::schema::order_number_counts_fill));
    }
    tx.commit();
  });
  if (!loaded)
    outcome_ = std::unexpected(ReplicaError::db(loaded.error()));
  else if (fault)
    outcome_ = std::unexpected(bad_body(fault->bad_row ? fault->text : "the body is not a snapshot: " + fault->text));
  else
    outcome_ = at;
}

}  // namespace corvanto::replica
