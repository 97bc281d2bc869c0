#pragma once
// The order headers the engine's commands read, kept across commands on its one connection: a
// sale's every command read its order's header again. A kept header is dropped
//  - when this connection writes its order's row (the update hook; a new order row, or any write
//    of checks, which the header reads too, drops them all). The projection's touch of updated_at
//    alone passes, as no header column changes;
//  - all of them when another connection has committed since (PRAGMA data_version, as the settings
//    memo asks it once per command), when anything wrote on this connection between commands (a
//    rebuild, a restore, a migration: its change count moved), and after a command that did not
//    commit.
// A command keeps nothing it read after its first write of orders or checks, which a savepoint
// may yet roll back. Three single reads are kept the same way, each dropped by any write of its
// own table instead, and not kept from after one: the open register session (register_sessions),
// the master device's id (sync_state) and that no order is arriving (arriving_orders). A DELETE
// of every row without a WHERE clause is not seen by the hook; the change count still sees it
// between commands, no command empties orders, checks, register_sessions or sync_state so, and
// arriving_orders emptied leaves "none arriving" true.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <SQLiteCpp/Database.h>

namespace corvanto::config {
class SettingsMemo;
}

namespace corvanto::engine::orders {

struct OrderHeader;
using SharedHeader = std::shared_ptr<const std::optional<OrderHeader>>;

// The register session open now, as the payment reads answer it.
struct OpenSession {
  std::string id;
  std::string business_date;
  std::int64_t opening_float_minor = 0;
  bool operator==(const OpenSession&) const = default;
};

// One read of a table the update hook reports, kept across commands (see above).
template <class T>
struct KeptRead {
  std::optional<T> value;
  bool written = false;  // its table written during the current command

  void wrote() {
    value.reset();
    written = true;
  }
  void keep(const T& read) {
    if (!written) value = read;
  }
};

class HeaderCache {
 public:
  // Hears the writes of the connection `settings` watches; both are kept as long as it.
  explicit HeaderCache(config::SettingsMemo& settings);
  ~HeaderCache();
  HeaderCache(const HeaderCache&) = delete;
  HeaderCache& operator=(const HeaderCache&) = delete;

  // As many as a venue has orders open at once; past that it starts again empty.
  static constexpr std::size_t kCapacity = 512;

  // A command on `conn` starts (after the settings memo has asked data_version) and ends.
  void begin(SQLite::Database& conn);
  void end(SQLite::Database& conn, bool committed);

  const SharedHeader* find(std::string_view order_id) const;
  // `rowid` is the order row's (none: no such order).
  void keep(std::string_view order_id, std::optional<std::int64_t> rowid, const SharedHeader& header);
  std::size_t size() const { return kept_.size(); }
  // The open session (none: none open) as an earlier read left it; null when none is kept.
  const std::optional<OpenSession>* open_session() const;
  void keep_open_session(const std::optional<OpenSession>& open);
  // sync_state's master_device_id (none: no row) as an earlier read left it; null when none is kept.
  const std::optional<std::string>* master_device() const;
  void keep_master_device(const std::optional<std::string>& id);
  // Whether an earlier read found no order arriving; false when that is not known.
  bool none_arriving() const { return in_command_ && arriving_.value; }
  void keep_none_arriving();

 private:
  static void written(void* self, int op, const char* table, long long rowid);

  struct Kept {
    std::optional<std::int64_t> rowid;
    SharedHeader header;
  };
  void clear() {
    kept_.clear();
    session_.value.reset();
    master_.value.reset();
    arriving_.value.reset();
  }

  std::map<std::string, Kept, std::less<>> kept_;
  KeptRead<std::optional<OpenSession>> session_;
  KeptRead<std::optional<std::string>> master_;
  KeptRead<bool> arriving_;  // kept only as true: none arriving
  config::SettingsMemo* settings_;
  std::optional<long long> data_version_;
  std::int64_t changes_ = -1;  // the connection's change count as the last command left it
  bool in_command_ = false;
  bool wrote_ = false;  // orders or checks written during the current command
};

// One command's use of the cache: ends it, as committed only when told so.
class CachedHeaders {
 public:
  CachedHeaders(SQLite::Database& conn, HeaderCache& cache) : conn_(conn), cache_(cache) {
    cache_.begin(conn_);
  }
  ~CachedHeaders() { cache_.end(conn_, committed_); }
  CachedHeaders(const CachedHeaders&) = delete;
  CachedHeaders& operator=(const CachedHeaders&) = delete;
  void committed() { committed_ = true; }

 private:
  SQLite::Database& conn_;
  HeaderCache& cache_;
  bool committed_ = false;
};

}  // namespace corvanto::engine::orders
