#pragma once
// A snapshot body loaded while it downloads: a thread of its own reads the pieces as they arrive
// and writes the rows into a database of its own beside the replica's, holding no lock of the
// replica. Only once the body is whole and read does the replica, under its lock, copy the staged
// tables into its own in one transaction (`Replica::apply_staged`).
#include <array>
#include <atomic>
#include <functional>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "engine/reference/reference.hpp"
#include "replica/replica.hpp"
#include "replica/snapshot_rows.hpp"

namespace corvanto::replica {

// How the replica takes a staged table: whole, as it is stored (which needs the same indexes on
// the staged side), or row by row, as a table with references or triggers asks. The orders' own
// triggers only count them per date: those are dropped for the copy and the counts filled once.
enum class Copy { whole, by_row, whole_then_counted };
Copy copy_of(SQLite::Database& replica, std::string_view table);

class StagedSnapshot {
 public:
  // The side database `file`, made afresh once the reading starts, with the replica's replicated
  // tables as `replica`'s own schema has them (read here by the caller, under the replica's lock).
  static Result<std::unique_ptr<StagedSnapshot>> create(SQLite::Database& replica, std::filesystem::path file);
  ~StagedSnapshot();
  StagedSnapshot(const StagedSnapshot&) = delete;
  StagedSnapshot& operator=(const StagedSnapshot&) = delete;

  // Reads the body on a thread of its own from the pieces handed to `take`.
  void start();
  // The next piece of the body; false once the reading has stopped (the body is not a snapshot).
  bool take(std::string_view piece);
  // So many bytes wait to be read that the download should wait before reading on.
  bool behind() const;
  // The body is whole, or the download failed: the reading ends once what came is read.
  void finish();
  void abandon();
  bool done() const { return done_.load(); }
  // `wake` runs once, on the reading thread, after the next piece is taken or once the reading
  // stops; at once when it has stopped already. An empty one takes back the one given before.
  void when_read(std::function<void()> wake);

  // Reads the whole body from `next` on the calling thread instead.
  void read_now(const rows::Pieces& next);

  // Once done: the body's position, or why it was not loaded.
  const Result<std::pair<std::int64_t, std::int64_t>>& outcome() const { return outcome_; }
  const std::filesystem::path& file() const { return file_; }
  // Which of the replicated tables the body names, by their place in the list.
  const std::array<bool, engine::reference::kReplicatedTables.size()>& carried() const { return carried_; }
  // Closes the side database (before the replica attaches it).
  void close() { conn_.reset(); }
  // The orders' numbers are counted per date in the side database too (see `Copy::whole_then_counted`).
  bool counted() const { return counted_; }

 private:
  StagedSnapshot(std::filesystem::path file, std::vector<std::string> schema, bool counted)
      : file_(std::move(file)), schema_(std::move(schema)), counted_(counted) {}
  // Opens the side database and writes its schema.
  void lay_out();
  std::string_view pull();
  void load(const rows::Pieces& next);
  // Refuses further pieces, then marks the reading done.
  void stop();

  std::unique_ptr<SQLite::Database> conn_;
  std::filesystem::path file_;
  // The tables' definitions, each followed by its indexes where the replica copies it whole (see
  // `apply_staged`).
  std::vector<std::string> schema_;
  bool counted_ = false;
  std::array<bool, engine::reference::kReplicatedTables.size()> carried_{};
  Result<std::pair<std::int64_t, std::int64_t>> outcome_{
      std::unexpected(ReplicaError{ReplicaError::Kind::BadSnapshot, 0, 0, 0, 0, "the body was not read"})};

  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<std::string> waiting_;
  std::size_t waiting_bytes_ = 0;
  bool finished_ = false, abandoned_ = false, stopped_ = false;
  std::string reading_;
  std::vector<std::string> spare_;
  std::atomic<bool> done_{false};
  std::function<void()> on_read_;
  std::thread thread_;
};

}  // namespace corvanto::replica
