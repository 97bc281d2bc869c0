/*
 * Reads the off-site backup settings, strictly for a caller that can show an error and leniently
 * from the store. destination_from_text parses and hands over to destination_from_json, which
 * words what is wrong. backup_destination goes through the same two steps but drops the wording,
 * so both ways agree on what counts as a destination.
 */
#include "config/backup.hpp"
#include "config/rows.hpp"

#include <fmt/format.h>

#include "records/json_text.hpp"
#include "util/try.hpp"

namespace corvanto::config {
namespace {

std::expected<std::string, std::string> destination_member(const records::Json& value, const char* key) {
  const auto it = value.find(key);
  if (it == value.end()) return std::unexpected(fmt::format("missing field `{}`", key));
  if (!it->is_string()) return std::unexpected(fmt::format("invalid type for `{}`: expected a string", key));
  return it->get<std::string>();
}

}  // namespace

std::expected<OffsiteDestination, std::string> destination_from_json(const records::Json& value) {
  if (!value.is_object()) return std::unexpected(std::string("invalid type: expected an object"));
  auto kind = destination_member(value, "kind");
  if (!kind) return std::unexpected(kind.error());
  OffsiteDestination d;
  if (*kind == "localPath") {
    auto path = destination_member(value, "path");
    if (!path) return std::unexpected(path.error());
    // The kind is not set here because LocalPath is the struct's default; changing that default
    // would break this branch.
    d.path = *path;
    return d;
  }
  if (*kind == "androidFolder") {
    // Members are checked one at a time, so a value lacking both uri and label reports only `uri`.
    auto uri = destination_member(value, "uri");
    if (!uri) return std::unexpected(uri.error());
    auto label = destination_member(value, "label");
    if (!label) return std::unexpected(label.error());
    d.kind = OffsiteDestination::Kind::AndroidFolder;
    d.uri = *uri;
    d.label = *label;
    return d;
  }
  // Kinds are matched exactly, so "LocalPath" ends up here too.
  return std::unexpected(fmt::format("unknown variant `{}`, expected `localPath` or `androidFolder`", *kind));
}

std::expected<OffsiteDestination, std::string> destination_from_text(std::string_view text) {
  auto parsed = records::parse(text);
  if (!parsed) return std::unexpected(std::string("a backup destination must be JSON"));
  return destination_from_json(*parsed);
}

Read<std::optional<OffsiteDestination>> backup_destination(SQLite::Database& db) {
  auto text = TRY(value(db, row::backup_destination.key));
  std::optional<OffsiteDestination> destination;
  if (!text) return destination;
  // The error is discarded, so a damaged text looks the same to the caller as no stored
  // destination.
  if (auto read = destination_from_text(*text)) destination = std::move(*read);
  return destination;
}

Read<bool> backup_encrypted(SQLite::Database& db) {
  auto stored = TRY(value(db, row::backup_encrypted.key));
  // Encryption stays on for an absent row and for near misses such as "False", "0" or "false" with
  // a blank after it.
  return !(stored && *stored == "false");
}

}  // namespace corvanto::config
