#include "offsite/settings.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <SQLiteCpp/Statement.h>

#include "config/rows.hpp"
#include "config/store.hpp"
#include "util/log.hpp"

namespace corvanto::offsite {

namespace {

auto settings_log() { return util::logger("corvanto_pos_lib::offsite"); }

bool all_digits(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

nlohmann::ordered_json destination_json(const OffsiteDestination& d) {
  nlohmann::ordered_json out;
  if (d.kind == OffsiteDestination::Kind::LocalPath) {
    out["kind"] = "localPath";
    out["path"] = d.path;
  } else {
    out["kind"] = "androidFolder";
    out["uri"] = d.uri;
    out["label"] = d.label;
  }
  return out;
}

std::string destination_text(const OffsiteDestination& d) {
  return destination_json(d).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<std::string> offsite_destination_raw(SQLite::Database& conn) {
  auto stored = config::read(conn, config::row::backup_destination);
  if (!stored) return std::nullopt;
  return *stored;
}

std::optional<OffsiteDestination> offsite_destination_of(SQLite::Database& conn) {
  auto destination = config::backup_destination(conn);
  if (!destination) return std::nullopt;
  return *destination;
}

bool offsite_encrypted_of(SQLite::Database& conn) {
  auto encrypted = config::backup_encrypted(conn);
  return !encrypted || *encrypted;
}

bool same_destination(std::string_view a, std::string_view b) {
  const auto ja = nlohmann::json::parse(a, nullptr, false);
  const auto jb = nlohmann::json::parse(b, nullptr, false);
  if (ja.is_discarded() || jb.is_discarded()) return a == b;
  return ja == jb;
}

db::Result<std::optional<std::string>> sync_state_get(SQLite::Database& conn, std::string_view key) {
  return db::guard([&]() -> std::optional<std::string> {
    SQLite::Statement q(conn, "SELECT value FROM sync_state WHERE key = ?1");
    q.bind(1, std::string(key));
    if (!q.executeStep()) return std::nullopt;
    return q.getColumn(0).getString();
  });
}

void sync_state_stamp(SQLite::Database& conn, std::string_view key, const std::optional<std::string>& value) {
  auto done = db::guard([&] {
    if (value) {
      SQLite::Statement q(conn,
                          "INSERT INTO sync_state (key, value) VALUES (?1, ?2)\n             ON CONFLICT(key) DO "
                          "UPDATE SET value = excluded.value");
      q.bind(1, std::string(key));
      q.bind(2, *value);
      q.exec();
    } else {
      SQLite::Statement q(conn, "DELETE FROM sync_state WHERE key = ?1");
      q.bind(1, std::string(key));
      q.exec();
    }
  });
  if (!done) settings_log()->warn("offsite: could not stamp {}: {}", key, done.error().message);
}

db::Result<bool> offsite_stamps_current(SQLite::Database& conn) {
  auto last = sync_state_get(conn, kLastDestination);
  if (!last) return std::unexpected(last.error());
  const auto configured = offsite_destination_raw(conn);
  if (!*last) return true;
  if (!configured) return false;
  return same_destination(**last, *configured);
}

std::expected<std::unique_ptr<Destination>, std::string> offsite_provider(const OffsiteDestination& d) {
  if (d.kind == OffsiteDestination::Kind::AndroidFolder) return std::unexpected(std::string(kAndroidOnly));
  return std::make_unique<LocalPath>(d.path);
}

std::vector<OffsiteArchive> archives_from_names(std::vector<std::string> names) {
  std::vector<OffsiteArchive> out;
  out.reserve(names.size());
  for (std::string& name : names) {
    OffsiteArchive a{std::move(name), std::nullopt};
    const std::string& n = a.name;
    if (n.size() >= 24 && n.starts_with("corvanto-") && all_digits(std::string_view(n).substr(9, 8)) && n[17] == '-' &&
        all_digits(std::string_view(n).substr(18, 6)))
      a.created_at = fmt::format("{}-{}-{}T{}:{}:{}Z", n.substr(9, 4), n.substr(13, 2), n.substr(15, 2),
                                 n.substr(18, 2), n.substr(20, 2), n.substr(22, 2));
    out.push_back(std::move(a));
  }
  std::stable_sort(out.begin(), out.end(), [](const OffsiteArchive& x, const OffsiteArchive& y) { return x.name > y.name; });
  return out;
}

}  // namespace corvanto::offsite
