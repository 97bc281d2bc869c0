#include "replica/replica.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <limits>

#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include <sqlite3.h>

#include <SQLiteCpp/Statement.h>
#include <fmt/format.h>

#include "catalog/index.hpp"
#include "db/schema.hpp"
#include "engine/device_rights.hpp"
#include "engine/reference/reference.hpp"
#include "erasure/carries.hpp"
#include "erasure/scrub.hpp"
#include "images/cache.hpp"
#include "images/images.hpp"
#include "projection/apply.hpp"
#include "projection/rebuild.hpp"
#include "records/json_text.hpp"
#include "replica/snapshot_rows.hpp"
#include "replica/staged.hpp"
#include "util/log.hpp"

namespace corvanto::replica {

namespace {

using records::Json;

auto replica_log() { return util::logger("corvanto_pos_core::replica"); }

// The first 38 replicated tables are always replaced; the two label tables and the kiosks' latest
// maintenance only when sent, so that a master of an older build, which sends none of them, does
// not wipe what the replica holds.
constexpr std::size_t kAlwaysReplaced = 38;

std::optional<std::int64_t> parse_i64(std::string_view text) {
  if (text.starts_with("+")) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::int64_t out = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return out;
}

// A deferred transaction that rolls back unless committed.
class Deferred {
 public:
  explicit Deferred(SQLite::Database& conn) : conn_(conn) { conn_.exec("BEGIN"); }
  ~Deferred() {
    if (!done_) conn_.tryExec("ROLLBACK");
  }
  void commit() {
    conn_.exec("COMMIT");
    done_ = true;
  }

 private:
  SQLite::Database& conn_;
  bool done_ = false;
};

// The master's events are held by the master: a commit of them need not wait for this disk. A
// power cut may take the last of them from the file, but never from the venue, and the cursor
// goes back with them (one transaction), so the next session fetches them again. Whatever this
// device alone holds (its offline orders above all) is written at the file's own level, which
// also flushes every relaxed commit before it.
class Relaxed {
 public:
  explicit Relaxed(SQLite::Database& conn) : conn_(conn) {
    level_ = conn_.execAndGet("PRAGMA synchronous").getInt();
    if (level_ > 1) conn_.exec("PRAGMA synchronous = NORMAL");
  }
  ~Relaxed() {
    if (level_ > 1) conn_.tryExec("PRAGMA synchronous = " + std::to_string(level_));
  }

 private:
  SQLite::Database& conn_;
  int level_ = 2;
};

}  // namespace

// A checkpoint flushes the log and then the file (milliseconds on a disk), and SQLite runs it
// inside whichever commit takes the log past its threshold: one event in a few hundred would wait
// for it. Here a commit only notes the log's length; past the same threshold a thread of its own
// opens a connection of its own, copies the log into the file without holding up the writer, and
// closes it again (a snapshot's load switches to a rollback journal only while no other
// connection has the file open). Where none opens, the commit checkpoints as SQLite would.
class Checkpointer {
 public:
  explicit Checkpointer(SQLite::Database& conn) : db_(conn.getHandle()) {
    const char* file = sqlite3_db_filename(db_, "main");
    if (!file || !*file) return;  // in memory: no log
    path_ = file;
    sqlite3_wal_hook(db_, &Checkpointer::on_commit, this);
  }
  Checkpointer(const Checkpointer&) = delete;
  Checkpointer& operator=(const Checkpointer&) = delete;
  ~Checkpointer() {
    if (path_.empty()) return;
    sqlite3_wal_hook(db_, nullptr, nullptr);
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

 private:
  static constexpr int kPages = 1000;  // SQLite's own threshold

  static int on_commit(void* self, sqlite3* db, const char* name, int pages) {
    if (pages < kPages) return SQLITE_OK;
    auto& me = *static_cast<Checkpointer*>(self);
    std::unique_lock lock(me.mutex_);
    if (me.alone_) {
      lock.unlock();
      sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
      return SQLITE_OK;
    }
    me.due_ = true;
    if (!me.thread_.joinable()) me.thread_ = std::thread([&me] { me.run(); });
    me.wake_.notify_one();
    return SQLITE_OK;
  }
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return due_ || stop_; });
      if (stop_) return;
      due_ = false;
      lock.unlock();
      sqlite3* own = nullptr;
      const bool opened = sqlite3_open_v2(path_.c_str(), &own, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
      if (opened) sqlite3_wal_checkpoint_v2(own, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
      sqlite3_close(own);
      lock.lock();
      if (!opened) alone_ = true;
    }
  }

  sqlite3* db_;
  std::string path_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool due_ = false, stop_ = false, alone_ = false;
  std::thread thread_;
};

namespace {

void bind_text(SQLite::Statement& st, int index, const std::optional<std::string>& text) {
  if (text)
    st.bind(index, *text);
  else
    st.bind(index);
}

ReplicaError failure(ReplicaError::Kind kind, std::string text) { return {kind, 0, 0, 0, 0, std::move(text)}; }

// Where a snapshot's rows came from events the local log never held: "E:S" of that snapshot.
// Absent, the log holds the whole history of the read tables.
constexpr const char* kLogFrom = "replica_log_from";

// Whether the read tables and the local log both hold nothing: then they agree, whatever the
// master's log held before.
db::Result<bool> nothing_projected(SQLite::Database& conn) {
  return db::guard([&] {
    if (conn.execAndGet("SELECT EXISTS (SELECT 1 FROM order_events)").getInt() != 0) return false;
    for (const auto& table : projection::kProjectedTables)
      if (conn.execAndGet(fmt::format("SELECT EXISTS (SELECT 1 FROM {})", table)).getInt() != 0) return false;
    return true;
  });
}

// The end of a snapshot load, inside its transaction. Events of this epoch stored above the
// snapshot's position would come again once the cursor is back at it, and fail their insert on
// every later session.
//
// A snapshot at the position the replica already stood at brings what its own log gave; one at
// any other position brings rows of events the local log does not hold (the master sends no log
// with it), so a rebuild from that log would lose them: the position is noted, unless the tables
// came empty and the log is empty too.
db::Result<void> finish_load(SQLite::Database& conn, std::int64_t epoch, std::int64_t seq,
                             std::pair<std::int64_t, std::int64_t> before) {
  auto removed = db::guard([&] {
    SQLite::Statement above(conn, "DELETE FROM order_events WHERE epoch = ?1 AND seq > ?2");
    above.bind(1, epoch);
    above.bind(2, seq);
    above.exec();
  });
  if (!removed) return removed;
  if (before != std::pair{epoch, seq}) {
    auto empty = nothing_projected(conn);
    if (!empty) return std::unexpected(std::move(empty.error()));
    auto noted = db::guard([&] {
      SQLite::Statement mark(conn, *empty ? "DELETE FROM sync_state WHERE key = ?1"
                                          : "INSERT INTO sync_state (key, value) VALUES (?1, ?2) "
                                            "ON CONFLICT(key) DO UPDATE SET value = ?2");
      mark.bind(1, kLogFrom);
      if (!*empty) mark.bind(2, fmt::format("{}:{}", epoch, seq));
      mark.exec();
    });
    if (!noted) return noted;
  }
  return Replica::persist_cursor(conn, epoch, seq);
}

}  // namespace

std::string ReplicaError::display() const {
  switch (kind) {
    case Kind::Gap:
      return fmt::format("gap: expected (epoch {}, seq {}), got (epoch {}, seq {}) — re-sync required",
                         expected_epoch, expected_seq, got_epoch, got_seq);
    case Kind::Db: return "db: " + text;
    case Kind::Projection: return "projection: " + text;
    case Kind::BadSnapshot: return "bad snapshot: " + text;
  }
  return text;
}

db::Result<std::optional<std::string>> Replica::log_starts_after() { return replica::log_starts_after(*conn_); }

db::Result<std::optional<std::string>> log_starts_after(SQLite::Database& conn) {
  return db::guard([&]() -> std::optional<std::string> {
    SQLite::Statement st(conn, "SELECT value FROM sync_state WHERE key = ?1");
    st.bind(1, kLogFrom);
    if (!st.executeStep()) return std::nullopt;
    return st.getColumn(0).getString();
  });
}

std::pair<std::int64_t, std::int64_t> parse_cursor(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return {0, 0};
  auto epoch = parse_i64(text.substr(0, colon));
  auto seq = parse_i64(text.substr(colon + 1));
  if (!epoch || !seq) return {0, 0};
  return {*epoch, *seq};
}

Replica::Replica(std::unique_ptr<SQLite::Database> conn)
    : conn_(std::move(conn)), checkpointer_(std::make_unique<Checkpointer>(*conn_)) {}
Replica::Replica(Replica&&) noexcept = default;
Replica& Replica::operator=(Replica&&) noexcept = default;
Replica::~Replica() = default;

Result<Replica> Replica::open(std::unique_ptr<SQLite::Database> conn) {
  Replica replica(std::move(conn));
  auto read = db::guard([&]() -> std::optional<std::string> {
    SQLite::Statement st(*replica.conn_, "SELECT value FROM sync_state WHERE key = 'replica_cursor'");
    if (!st.executeStep()) return std::nullopt;
    return st.getColumn(0).getString();
  });
  if (!read) return std::unexpected(ReplicaError::db(read.error()));
  if (*read) std::tie(replica.epoch_, replica.seq_) = parse_cursor(**read);
  return replica;
}

db::Result<void> Replica::persist_cursor(SQLite::Database& conn, std::int64_t epoch, std::int64_t seq) {
  return db::guard([&] {
    db::KeptStatement kept(conn,
                           "INSERT INTO sync_state (key, value) VALUES ('replica_cursor', ?1) "
                           "ON CONFLICT(key) DO UPDATE SET value = ?1");
    SQLite::Statement& st = *kept;
    st.bind(1, fmt::format("{}:{}", epoch, seq));
    st.exec();
  });
}

Result<void> Replica::apply(const records::Event& event) {
  if (event.epoch != epoch_ || event.seq != seq_ + 1)
    return std::unexpected(ReplicaError{ReplicaError::Kind::Gap, epoch_, seq_ + 1, event.epoch, event.seq, {}});
  const bool erasure = erasure::carries_erasure(std::span<const records::Event>(&event, 1));
  std::optional<ReplicaError> failed;
  auto done = db::guard([&] {
    const Relaxed relaxed(*conn_);
    const db::ActiveStatements kept(*conn_, statements_);
    Deferred tx(*conn_);
    db::KeptStatement kept_insert(*conn_,
                                  "INSERT INTO order_events (epoch, seq, event_id, command_id, business_date, type, v, "
                                  "order_id, actor_staff_id, device_id, payload, created_at) "
                                  "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)");
    SQLite::Statement& insert = *kept_insert;
    insert.bind(1, event.epoch);
    insert.bind(2, event.seq);
    insert.bind(3, event.event_id);
    insert.bind(4, event.command_id);
    insert.bind(5, event.business_date);
    insert.bind(6, event.type);
    insert.bind(7, event.v);
    bind_text(insert, 8, event.order_id);
    // Who acted and where, as the frame gave them; a device that is sent neither keeps ''.
    insert.bind(9, event.actor_staff_id.value_or(""));
    insert.bind(10, event.device_id.value_or(""));
    insert.bind(11, records::write_text(event.payload));
    insert.bind(12, event.created_at);
    insert.exec();
    if (auto projected = projection::apply(*conn_, event); !projected) {
      failed = failure(ReplicaError::Kind::Projection, projected.error().display());
      return;
    }
    if (auto cursor = persist_cursor(*conn_, event.epoch, event.seq); !cursor) {
      failed = ReplicaError::db(cursor.error());
      return;
    }
    if (erasure)
      if (auto marked = erasure::mark_scrub_pending(*conn_); !marked) {
        failed = ReplicaError::db(marked.error());
        return;
      }
    tx.commit();
  });
  if (!done) return std::unexpected(ReplicaError::db(done.error()));
  if (failed) return std::unexpected(std::move(*failed));
  if (erasure) erasure::scrub_files(*conn_);
  epoch_ = event.epoch;
  seq_ = event.seq;
  return {};
}

Result<void> Replica::load_snapshot(const records::Snapshot& snapshot) {
  using engine::reference::kReplicatedTables;
  std::optional<std::string> bad_table;
  std::optional<db::Error> cursor_failed;
  auto done = db::guard([&] {
    Deferred tx(*conn_);
    std::vector<std::string_view> labels;
    for (std::size_t i = 0; i < kReplicatedTables.size(); ++i) {
      const auto table = kReplicatedTables[i];
      if (i >= kAlwaysReplaced) {
        if (!snapshot.tables.contains(std::string(table))) continue;
        labels.push_back(table);
      }
      conn_->exec(fmt::format("DELETE FROM {}", table));
    }
    rows::TableWriter writer(*conn_);
    std::vector<rows::Member> members;
    auto insert = [&](std::string_view table) {
      auto found = snapshot.tables.find(std::string(table));
      if (found == snapshot.tables.end() || !found->second.is_array()) return true;
      writer.begin(table);
      for (const auto& row : found->second) {
        if (!row.is_object()) {
          bad_table = std::string(table);
          return false;
        }
        rows::members_of(row, members);
        writer.write(members);
      }
      return true;
    };
    for (std::size_t i = kAlwaysReplaced; i-- > 0;)
      if (!insert(kReplicatedTables[i])) return;
    for (auto table : labels)
      if (!insert(table)) return;
    if (auto cursor = finish_load(*conn_, snapshot.epoch, snapshot.seq, {epoch_, seq_}); !cursor) {
      cursor_failed = cursor.error();
      return;
    }
    tx.commit();
  });
  if (!done) return std::unexpected(ReplicaError::db(done.error()));
  if (cursor_failed) return std::unexpected(ReplicaError::db(*cursor_failed));
  if (bad_table) return std::unexpected(failure(ReplicaError::Kind::BadSnapshot, *bad_table + ": row is not an object"));
  epoch_ = snapshot.epoch;
  seq_ = snapshot.seq;
  return {};
}

Result<void> Replica::load_snapshot_file(const std::filesystem::path& body) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(body.c_str(), "rb"), &std::fclose);
  if (!in) return std::unexpected(failure(ReplicaError::Kind::Db, "cannot read the snapshot body " + body.string()));
  auto staged = StagedSnapshot::create(*conn_, snapshot_spool());
  if (!staged) return std::unexpected(std::move(staged.error()));
  std::vector<char> buffer(1024 * 1024);
  (*staged)->read_now([&]() -> std::string_view {
    return {buffer.data(), std::fread(buffer.data(), 1, buffer.size(), in.get())};
  });
  return apply_staged(**staged);
}

Result<void> Replica::apply_staged(StagedSnapshot& staged) {
  using engine::reference::kReplicatedTables;
  if (!staged.outcome()) return std::unexpected(staged.outcome().error());
  const auto [epoch, seq] = *staged.outcome();
  const auto& carried = staged.carried();
  staged.close();
  // For the copy only: each statement's journal kept in memory (on disk it costs a few writes per
  // row), and a page cache that holds the indexes being filled.
  struct Pragma {
    const char* name;
    const char* during;
    std::string before;
  };
  std::array<Pragma, 2> pragmas{{{"temp_store", "MEMORY", {}}, {"cache_size", "-65536", {}}}};
  for (auto& p : pragmas) {
    auto set = db::guard([&] {
      p.before = conn_->execAndGet(fmt::format("PRAGMA {}", p.name)).getString();
      conn_->exec(fmt::format("PRAGMA {} = {}", p.name, p.during));
    });
    if (!set) return std::unexpected(ReplicaError::db(set.error()));
  }
  struct Restored {
    SQLite::Database& conn;
    std::array<Pragma, 2>& pragmas;
    ~Restored() {
      for (const auto& p : pragmas)
        if (!p.before.empty()) conn.tryExec(fmt::format("PRAGMA {} = {}", p.name, p.before));
    }
  } restored{*conn_, pragmas};
  // With no other connection to the file, the copy is written once, into the file, with a
  // rollback journal of the pages it changes; through the log it would be written there and then
  // again into the file at the checkpoint. While another connection has the file open the switch
  // fails at once, and the copy goes through the log. The log is taken up again once the copy is
  // committed or rolled back.
  struct Journal {
    SQLite::Database& conn;
    bool rollback = false;
    ~Journal() {
      if (rollback && conn.tryExec("PRAGMA main.journal_mode = WAL") != SQLITE_OK)
        replica_log()->warn("the replica's database stays in rollback-journal mode after a snapshot: {}",
                            conn.getErrorMsg());
    }
  } journal{*conn_};
  if (auto mode = db::guard([&] {
        if (conn_->execAndGet("PRAGMA main.journal_mode").getString() != "wal") return std::string();
        return conn_->execAndGet("PRAGMA main.journal_mode = DELETE").getString();
      }))
    journal.rollback = *mode == "delete";
  auto attached = db::guard([&] {
    SQLite::Statement attach(*conn_, "ATTACH DATABASE ?1 AS staged");
    attach.bind(1, staged.file().string());
    attach.exec();
  });
  if (!attached) return std::unexpected(ReplicaError::db(attached.error()));
  struct Detached {
    SQLite::Database& conn;
    ~Detached() { conn.tryExec("DETACH DATABASE staged"); }
  } detached{*conn_};
  std::optional<db::Error> cursor_failed;
  auto done = db::guard([&] {
    Deferred tx(*conn_);
    conn_->exec("PRAGMA defer_foreign_keys = ON");
    // The orders' counting triggers are put back as they were once the counts are filled.
    std::vector<std::string> counting;
    if (copy_of(*conn_, "orders") == Copy::whole_then_counted) {
      SQLite::Statement triggers(*conn_, "SELECT name, sql FROM main.sqlite_schema WHERE type = 'trigger' "
                                         "AND tbl_name = 'orders'");
      std::vector<std::string> names;
      while (triggers.executeStep()) {
        names.push_back(triggers.getColumn(0).getString());
        counting.push_back(triggers.getColumn(1).getString());
      }
      triggers.reset();
      // The names are the schema's own, checked by `copy_of`.
      for (const auto& name : names) conn_->exec(fmt::format("DROP TRIGGER main.{}", name));
    }
    // A label table or the latest maintenance is replaced only by a snapshot that carries it.
    for (std::size_t i = 0; i < kReplicatedTables.size(); ++i)
      if (i < kAlwaysReplaced || carried[i]) conn_->exec(fmt::format("DELETE FROM main.{}", kReplicatedTables[i]));
    // Referenced tables first (they come later in the list). The staged tables have the replica's
    // own definitions, so a table without triggers or references is copied as it is stored.
    for (std::size_t i = kReplicatedTables.size(); i-- > 0;)
      if (carried[i])
        conn_->exec(fmt::format("INSERT INTO main.{0} SELECT * FROM staged.{0}", kReplicatedTables[i]));
    if (!counting.empty()) {
      conn_->exec("DELETE FROM main.order_number_counts");
      if (staged.counted())
        conn_->exec("INSERT INTO main.order_number_counts SELECT * FROM staged.order_number_counts");
      else
        conn_->exec(std::string(db::schema::order_number_counts_fill));
      for (const auto& sql : counting) conn_->exec(sql);
    }
    // Not carried by the snapshot: counted from the rows it brought.
    conn_->exec(db::schema::kiosk_unpaid_fill);
    if (auto cursor = finish_load(*conn_, epoch, seq, {epoch_, seq_}); !cursor) {
      cursor_failed = cursor.error();
      return;
    }
    tx.commit();
  });
  if (!done) return std::unexpected(ReplicaError::db(done.error()));
  if (cursor_failed) return std::unexpected(ReplicaError::db(*cursor_failed));
  epoch_ = epoch;
  seq_ = seq;
  return {};
}

std::filesystem::path Replica::snapshot_spool() const {
  const std::string file = conn_->getFilename();
  const std::filesystem::path dir = file.empty() ? std::filesystem::temp_directory_path()
                                                 : std::filesystem::path(file).parent_path();
  return dir / fmt::format("snapshot-{}.db", ::getpid());
}

Result<void> Replica::apply_reference(const records::ReferenceData& data) {
  std::optional<db::Error> index_failed;
  auto done = db::guard([&] {
    Deferred tx(*conn_);
    conn_->exec("DELETE FROM catalog_cache");
    for (const auto& m : data.catalog_cache) {
      SQLite::Statement st(*conn_, "INSERT INTO catalog_cache (brand, etag, payload, fetched_at) VALUES (?1, ?2, ?3, ?4)");
      st.bind(1, m.brand);
      st.bind(2, m.etag);
      st.bind(3, m.payload);
      st.bind(4, m.fetched_at);
      st.exec();
    }
    conn_->exec("DELETE FROM venue_config");
    for (const auto& pair : data.venue_config) {
      SQLite::Statement st(*conn_, "INSERT INTO venue_config (key, value) VALUES (?1, ?2)");
      st.bind(1, pair.key);
      st.bind(2, pair.value);
      st.exec();
    }
    conn_->exec("DELETE FROM staff");
    for (const auto& s : data.staff) {
      SQLite::Statement st(*conn_,
                           "INSERT INTO staff (id, name, role, pin_hash, active, source, avatar_url) "
                           "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
      st.bind(1, s.id);
      st.bind(2, s.name);
      st.bind(3, s.role);
      bind_text(st, 4, s.pin_hash);
      st.bind(5, s.active ? 1 : 0);
      st.bind(6, s.source);
      bind_text(st, 7, s.avatar_url);
      st.exec();
    }
    if (!data.images_unchanged) {
      conn_->exec("DELETE FROM image_cache");
      for (const auto& image : data.images) {
        auto bytes = images::from_base64(image.base64);
        if (!bytes) {
          replica_log()->warn("replica: skipping image with undecodable bytes: {}", image.url);
          continue;
        }
        std::optional<images::Bytes> thumb;
        if (image.thumb_base64) thumb = images::from_base64(*image.thumb_base64);
        SQLite::Statement st(*conn_,
                             "INSERT INTO image_cache (url, content_type, bytes, fetched_at, thumb_bytes, "
                             "thumb_content_type) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
        st.bind(1, image.url);
        st.bind(2, image.content_type);
        st.bind(3, bytes->data(), static_cast<int>(bytes->size()));
        st.bind(4, image.fetched_at);
        if (thumb)
          st.bind(5, thumb->data(), static_cast<int>(thumb->size()));
        else
          st.bind(5);
        bind_text(st, 6, image.thumb_content_type);
        st.exec();
      }
    }
    conn_->exec("DELETE FROM device_registry");
    for (const auto& d : data.devices) {
      SQLite::Statement st(*conn_,
                           "INSERT INTO device_registry (id, name, role, lan_token_hash, active, last_seen_at, "
                           "app_version, platform, payments, policy, cert_sha256) "
                           "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)");
      st.bind(1, d.id);
      st.bind(2, d.name);
      st.bind(3, d.role);
      bind_text(st, 4, d.lan_token_hash);
      st.bind(5, d.active ? 1 : 0);
      bind_text(st, 6, d.last_seen_at);
      bind_text(st, 7, d.app_version);
      bind_text(st, 8, d.platform);
      bind_text(st, 9, d.payments ? std::optional(engine::payments_to_json(*d.payments)) : std::nullopt);
      bind_text(st, 10, engine::policy_to_json(d.policy));
      bind_text(st, 11, d.cert_sha256);
      st.exec();
    }
    if (auto rebuilt = catalog::rebuild_catalog_index(*conn_); !rebuilt) {
      index_failed = rebuilt.error();
      return;
    }
    tx.commit();
  });
  if (!done) return std::unexpected(ReplicaError::db(done.error()));
  if (index_failed) return std::unexpected(ReplicaError::db(*index_failed));
  return {};
}

Result<bool> Replica::apply_device_policy(const std::string& device_id, const records::DevicePolicy& policy) {
  auto changed = db::guard([&] {
    SQLite::Statement st(*conn_, "UPDATE device_registry SET policy = ?2 WHERE id = ?1");
    st.bind(1, device_id);
    bind_text(st, 2, engine::policy_to_json(policy));
    return st.exec() > 0;
  });
  if (!changed) return std::unexpected(ReplicaError::db(changed.error()));
  return *changed;
}

Result<bool> Replica::apply_device_payments(const std::string& device_id,
                                            const std::optional<std::vector<std::string>>& options) {
  auto changed = db::guard([&] {
    SQLite::Statement st(*conn_, "UPDATE device_registry SET payments = ?2 WHERE id = ?1");
    st.bind(1, device_id);
    if (options)
      st.bind(2, records::write_text(Json{{"options", *options}}));
    else
      st.bind(2);
    return st.exec() > 0;
  });
  if (!changed) return std::unexpected(ReplicaError::db(changed.error()));
  return *changed;
}

std::optional<std::string> Replica::images_digest() {
  auto digest = images::cache_digest(*conn_);
  if (!digest) return std::nullopt;
  return std::move(*digest);
}

}  // namespace corvanto::replica
