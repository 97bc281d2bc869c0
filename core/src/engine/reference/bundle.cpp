// The reference data: catalogue cache, venue settings, staff and devices read whole, cut for the
// asking role, then the image cache row by row into the body.
#include <fmt/format.h>
#include <sqlite3.h>

#include "engine/device_rights.hpp"
#include "engine/reference/kiosk_cut.hpp"
#include "engine/reference/body.hpp"
#include "engine/reference/reference.hpp"
#include "images/cache.hpp"
#include "images/images.hpp"
#include "records/reference.hpp"
#include "util/try.hpp"

namespace corvanto::engine {

namespace {

// A column the row records hold as plain text: NULL there is a storage fault, not an absence.
std::string bundle_text(SQLite::Statement& row, int i) {
  auto cell = row.getColumn(i);
  if (cell.isNull())
    throw SQLite::Exception(fmt::format("column {} holds NULL", cell.getName()), SQLITE_MISMATCH);
  return cell.getString();
}

// For columns where NULL means absent: an empty string in the column still comes back as a present
// value.
std::optional<std::string> bundle_optional_text(SQLite::Statement& row, int i) {
  auto cell = row.getColumn(i);
  if (cell.isNull()) return std::nullopt;
  return cell.getString();
}

bool bundle_flag(SQLite::Statement& row, int i) {
  auto cell = row.getColumn(i);
  if (cell.isNull())
    throw SQLite::Exception(fmt::format("column {} holds NULL", cell.getName()), SQLITE_MISMATCH);
  return cell.getInt64() != 0;
}

// SQLite gives a null pointer for a zero-length BLOB; with a size of 0 that is still a valid empty
// span. The pointer holds only until the statement steps on, so the bytes are encoded at once.
std::string bundle_base64(const SQLite::Column& cell) {
  const auto* bytes = static_cast<const std::uint8_t*>(cell.getBlob());
  return images::to_base64(std::span<const std::uint8_t>(bytes, static_cast<std::size_t>(cell.getBytes())));
}

// Everything but the images; the images only when asked for.
db::Result<records::ReferenceData> read_reference(SQLite::Database& conn) {
  // The cell helpers throw from inside this guard, so one NULL in a required column abandons the
  // whole read instead of skipping the row.
  return db::guard([&] {
    records::ReferenceData data;
    SQLite::Statement catalog(conn,
                              "SELECT brand, etag, payload, fetched_at FROM catalog_cache ORDER BY brand");
    // The braces fill each record by position, here and for the settings and staff below, so the
    // SELECT's column order must follow the record's member order.
    while (catalog.executeStep())
      data.catalog_cache.push_back({bundle_text(catalog, 0), bundle_text(catalog, 1),
                                    bundle_text(catalog, 2), bundle_text(catalog, 3)});
    SQLite::Statement config(conn, "SELECT key, value FROM venue_config ORDER BY key");
    while (config.executeStep())
      data.venue_config.push_back({bundle_text(config, 0), bundle_text(config, 1)});
    SQLite::Statement staff(conn,
                            "SELECT id, name, role, pin_hash, active, source, avatar_url FROM staff "
                            "ORDER BY id");
    while (staff.executeStep())
      data.staff.push_back({bundle_text(staff, 0), bundle_text(staff, 1),
                            bundle_text(staff, 2), bundle_optional_text(staff, 3),
                            bundle_flag(staff, 4), bundle_text(staff, 5),
                            bundle_optional_text(staff, 6)});
    SQLite::Statement devices(conn,
                              "SELECT id, name, role, lan_token_hash, active, last_seen_at, "
                              "app_version, platform, payments, policy, cert_sha256 "
                              "FROM device_registry ORDER BY id");
    while (devices.executeStep()) {
      records::DeviceRegistryRow row;
      row.id = bundle_text(devices, 0);
      row.name = bundle_text(devices, 1);
      row.role = bundle_text(devices, 2);
      row.lan_token_hash = bundle_optional_text(devices, 3);
      row.active = bundle_flag(devices, 4);
      row.last_seen_at = bundle_optional_text(devices, 5);
      row.app_version = bundle_optional_text(devices, 6);
      row.platform = bundle_optional_text(devices, 7);
      // Stored settings are read leniently: an unreadable one never fails the bundle.
      if (auto payments = bundle_optional_text(devices, 8)) row.payments = payments_from_json(*payments);
      // Kept in a named local because the view passed on the next line points into it. Unlike
      // payments, the policy is worked out even when the column is NULL.
      const auto policy = bundle_optional_text(devices, 9);
      row.policy = policy_from_json(policy ? std::optional<std::string_view>(*policy) : std::nullopt);
      row.cert_sha256 = bundle_optional_text(devices, 10);
      data.devices.push_back(std::move(row));
    }
    return data;
  });
}

// Writes the images array's elements; false when the sink stopped the body.
db::Result<bool> write_images(SQLite::Database& conn, reference::BodyWriter& body) {
  // Two outcomes stay apart: a storage error travels in the Result, while false is a successful
  // value meaning the receiver stopped taking pieces.
  return db::guard([&]() -> bool {
    SQLite::Statement rows(conn,
                           "SELECT url, content_type, bytes, fetched_at, thumb_bytes, "
                           "thumb_content_type FROM image_cache ORDER BY url");
    bool first = true;
    while (rows.executeStep()) {
      records::ImageCacheRow image;
      image.url = bundle_text(rows, 0);
      image.content_type = bundle_text(rows, 1);
      // Checked here because bundle_base64 sees zero bytes for NULL and for an empty BLOB alike
      // and could not tell them apart.
      if (rows.getColumn(2).isNull())
        throw SQLite::Exception("column bytes holds NULL", SQLITE_MISMATCH);
      image.base64 = bundle_base64(rows.getColumn(2));
      image.fetched_at = bundle_text(rows, 3);
      if (!rows.getColumn(4).isNull()) image.thumb_base64 = bundle_base64(rows.getColumn(4));
      image.thumb_content_type = bundle_optional_text(rows, 5);
      // The comma goes ahead of each element but the first, so no trailing one is left whichever
      // row turns out to be the last.
      if (!first) body.out() += ',';
      first = false;
      records::append_text(body.out(), image);
      // Asked after each row, so the piece holds at most one image beyond the chunk size before it
      // is handed on.
      if (!body.pass_on_when_full()) return false;
    }
    return true;
  });
}

}  // namespace

Result<reference::Streamed> VenueCopies::reference_unless_images(
    const std::optional<std::string>& images_digest, const reference::ChunkSink& sink) {
  // "terminal" is the role that passes both cuts below untouched, so this is the full copy.
  return reference_for_unless_images("terminal", images_digest, sink);
}

Result<reference::Streamed> VenueCopies::reference_for_unless_images(
    std::string_view role, const std::optional<std::string>& images_digest,
    const reference::ChunkSink& sink) {
  // Held to the end of the function: the transaction ends with this connection, and the lists, the
  // digest and the image rows must all come from the same state.
  ReadView view = TRY(read_view());
  records::ReferenceData data = TRY(read_reference(view.conn));
  // Without a digest from the caller nothing is compared and the digest query is not run.
  if (images_digest) data.images_unchanged = TRY(images::cache_digest(view.conn)) == *images_digest;

  // The cuts work on the records before any text is written, since a piece already handed to the
  // sink cannot be taken back. A kiosk goes through both steps: the hashes here, then its own cut.
  if (role != "terminal") {
    for (auto& member : data.staff) member.pin_hash.reset();
    for (auto& device : data.devices) device.lan_token_hash.reset();
  }
  if (role == "kiosk") kiosk::withhold_reference(data);

  // The record's own writer for the four lists, so the member order is the record's; the images
  // are left to stream behind them.
  reference::BodyWriter body(sink);
  // Stays valid across hand-overs, because pass_on clears the same string rather than replacing
  // it.
  std::string& out = body.out();
  bool first = true;
  out += '{';
  records::append_member(out, first, "catalogCache", data.catalog_cache);
  records::append_member(out, first, "venueConfig", data.venue_config);
  records::append_member(out, first, "staff", data.staff);
  records::append_member(out, first, "devices", data.devices);
  // The leading comma is fixed because four members already stand before it. The array is left
  // open for write_images to append its elements.
  out += R"(,"images":[)";
  if (!body.pass_on_when_full()) return reference::Streamed::stopped;
  // With images unchanged the image query is skipped and the array closes empty. For example, a
  // matching digest ends the body with "images":[],"imagesUnchanged":true.
  if (!data.images_unchanged && !TRY(write_images(view.conn, body))) return reference::Streamed::stopped;
  out += data.images_unchanged ? R"(],"imagesUnchanged":true})" : R"(],"imagesUnchanged":false})";
  // Sends the remainder whatever its size. The return value can be ignored because a refusal here
  // is recorded in the writer, and outcome() reads it on the next line.
  body.pass_on();
  return body.outcome();
}

}  // namespace corvanto::engine
