#pragma once
// The replica store: this device's copy of the master's venue, its own database with the master's
// schema, and the cursor naming the last master event applied here ("E:S" in sync_state). Every
// change and its cursor commit together, so a crash leaves either both or neither.
//
// Every call but construction is made by a holder of the runtime's replica mutex (`SharedReplica`).
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "db/error.hpp"
#include "db/statement_cache.hpp"
#include "projection/error.hpp"
#include "records/command.hpp"
#include "records/device.hpp"
#include "records/reference.hpp"
#include "util/lock_rank.hpp"

namespace corvanto::replica {

class StagedSnapshot;
class Checkpointer;  // replica.cpp

struct ReplicaError {
  enum class Kind { Gap, Db, Projection, BadSnapshot };
  Kind kind = Kind::Db;
  std::int64_t expected_epoch = 0, expected_seq = 0, got_epoch = 0, got_seq = 0;  // Gap
  std::string text;  // Db, Projection, BadSnapshot: the cause's text

  static ReplicaError db(const db::Error& e) { return {Kind::Db, 0, 0, 0, 0, e.message}; }
  std::string display() const;
};

template <class T>
using Result = std::expected<T, ReplicaError>;

// "E:S" with a plain sign-optional decimal on each side; anything else reads as (0, 0).
std::pair<std::int64_t, std::int64_t> parse_cursor(std::string_view text);

// None while the database's log holds the whole history of its read tables, so that they can be
// rebuilt from it; else the position ("E:S") of the snapshot that brought rows of events the log
// never held. It stays through a promotion: the master such a replica becomes has the same log.
db::Result<std::optional<std::string>> log_starts_after(SQLite::Database& conn);

class Replica {
 public:
  static Result<Replica> open(std::unique_ptr<SQLite::Database> conn);

  std::int64_t epoch() const { return epoch_; }
  std::int64_t seq() const { return seq_; }

  // Only the next event of the cursor's epoch; anything else is a Gap and writes nothing.
  Result<void> apply(const records::Event& event);
  static db::Result<void> persist_cursor(SQLite::Database& conn, std::int64_t epoch, std::int64_t seq);

  // The replicated tables replaced by the snapshot's, the cursor moved to its position.
  Result<void> load_snapshot(const records::Snapshot& snapshot);
  // The same from a snapshot body held in a file, staged and then applied: memory holds one row,
  // never the body or a tree of it. A body that is not a snapshot is BadSnapshot, and nothing is
  // written.
  Result<void> load_snapshot_file(const std::filesystem::path& body);
  // A staged snapshot's tables copied in, the cursor moved to its position, in one transaction;
  // a staged body that failed is its failure, and nothing is written.
  Result<void> apply_staged(StagedSnapshot& staged);
  // Where a snapshot is staged while it downloads: beside the database, else the temporary folder.
  std::filesystem::path snapshot_spool() const;
  // The five reference tables replaced (the images only when the master's differ).
  Result<void> apply_reference(const records::ReferenceData& data);

  Result<bool> apply_device_policy(const std::string& device_id, const records::DevicePolicy& policy);
  Result<bool> apply_device_payments(const std::string& device_id,
                                     const std::optional<std::vector<std::string>>& options);
  std::optional<std::string> images_digest();
  db::Result<std::optional<std::string>> log_starts_after();

  template <class F>
  auto with_conn(F&& f) {
    return std::forward<F>(f)(*conn_);
  }
  SQLite::Database& conn() { return *conn_; }

  Replica(Replica&&) noexcept;
  Replica& operator=(Replica&&) noexcept;
  ~Replica();

 private:
  explicit Replica(std::unique_ptr<SQLite::Database> conn);
  std::int64_t epoch_ = 0;
  std::int64_t seq_ = 0;
  std::unique_ptr<SQLite::Database> conn_;
  // The statements an event's apply runs, its projection's among them, prepared once rather than
  // on every event; after `conn_`, so that they are finalized before it closes.
  db::StatementCache statements_;
  // The file's checkpoints, off the path of the stream's events; after `conn_`, so that it stops
  // before the connection closes.
  std::unique_ptr<Checkpointer> checkpointer_;
};

// The one store of a replica runtime, behind its mutex. Held for one operation at a time, never
// across a network wait.
class SharedReplica {
 public:
  explicit SharedReplica(Replica replica) : replica_(std::move(replica)) {}
  template <class F>
  auto with(F&& f) {
    std::lock_guard lock(mutex_);
    return std::forward<F>(f)(replica_);
  }

 private:
  util::Ranked<std::mutex> mutex_{util::LockRank::replica, "replica lock"};
  Replica replica_;
};

}  // namespace corvanto::replica
