#pragma once
// What the master hands a replica to rebuild from: the snapshot of the replicated read tables at
// one point of the event log, and the reference data the event stream does not carry.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "records/codec.hpp"
#include "records/device.hpp"

namespace corvanto::records {

// `tables`: table name to its rows, each row an object of column name to value; both levels are
// written in byte order of the names. Which rows a table holds is the loader's business.
struct Snapshot {
  std::int64_t epoch = 0;
  std::int64_t seq = 0;  // the last event the tables reflect; 0 while the epoch has none
  std::map<std::string, Json> tables;
  bool operator==(const Snapshot&) const = default;
};

constexpr auto describe(Tag<Snapshot>) {
  return record<Snapshot>("Snapshot", skip_unknown, field("epoch", &Snapshot::epoch),
                          field("seq", &Snapshot::seq), field("tables", &Snapshot::tables));
}

// One cached catalog, one row per brand.
struct MenuCacheRow {
  std::string brand;
  std::string etag;
  std::string payload;  // the catalog document as fetched, kept verbatim
  std::string fetched_at;
  bool operator==(const MenuCacheRow&) const = default;
};

constexpr auto describe(Tag<MenuCacheRow>) {
  using R = MenuCacheRow;
  return record<R>("MenuCacheRow", skip_unknown, field("brand", &R::brand),
                   field("etag", &R::etag), field("payload", &R::payload),
                   field("fetchedAt", &R::fetched_at));
}

struct StaffRow {
  std::string id;
  std::string name;
  std::string role;
  std::optional<std::string> pin_hash;  // none as well in every row sent to a non-terminal
  bool active = true;
  std::string source;
  std::optional<std::string> avatar_url;
  bool operator==(const StaffRow&) const = default;
};

constexpr auto describe(Tag<StaffRow>) {
  using R = StaffRow;
  return record<R>("StaffRow", skip_unknown, field("id", &R::id), field("name", &R::name),
                   field("role", &R::role), field("pinHash", &R::pin_hash),
                   field("active", &R::active), field("source", &R::source),
                   field("avatarUrl", &R::avatar_url));
}

// One cached image; the byte columns travel as Base64 (standard alphabet, "=" padding).
struct ImageCacheRow {
  std::string url;
  std::string content_type;
  std::string base64;
  std::string fetched_at;
  std::optional<std::string> thumb_base64;
  std::optional<std::string> thumb_content_type;
  bool operator==(const ImageCacheRow&) const = default;
};

constexpr auto describe(Tag<ImageCacheRow>) {
  using R = ImageCacheRow;
  return record<R>("ImageCacheRow", skip_unknown, field("url", &R::url),
                   field("contentType", &R::content_type), field("base64", &R::base64),
                   field("fetchedAt", &R::fetched_at), field("thumbBase64", &R::thumb_base64),
                   field("thumbContentType", &R::thumb_content_type));
}

// One venue_config row: written and read as a JSON array of exactly two texts, the key and the
// stored value text unparsed.
struct ConfigPair {
  std::string key;
  std::string value;
  bool operator==(const ConfigPair&) const = default;
};

template <>
struct Codec<ConfigPair> {
  static Status from_value(Json& value, ConfigPair& out) {
    auto* elements = value.get_ptr<Json::array_t*>();
    if (!elements) return ReadError{words::invalid_type(words::found(value), "a pair of texts")};
    if (elements->size() != 2)
      return ReadError{"invalid length " + std::to_string(elements->size()) +
                       ", expected a pair of texts"};
    CORVANTO_RECORDS_TRY(Codec<std::string>::from_value((*elements)[0], out.key));
    return Codec<std::string>::from_value((*elements)[1], out.value);
  }
  static Status from_text(TextReader& reader, ConfigPair& out) {
    if (reader.peek() != '[') return reader.invalid_type("a pair of texts");
    CORVANTO_RECORDS_TRY(reader.enter());
    reader.bump();
    bool first = true;
    std::size_t count = 0;
    while (true) {
      bool has = false;
      CORVANTO_RECORDS_TRY(reader.next_element(first, has));
      if (!has) break;
      if (count == 2) return reader.error_here("invalid length 3, expected a pair of texts");
      CORVANTO_RECORDS_TRY(Codec<std::string>::from_text(reader, count == 0 ? out.key : out.value));
      ++count;
    }
    if (count != 2)
      return reader.error_here("invalid length " + std::to_string(count) +
                               ", expected a pair of texts");
    CORVANTO_RECORDS_TRY(reader.end_array());
    reader.leave();
    return {};
  }
  static void to_value(const ConfigPair& value, Json& out) { out = Json::array({value.key, value.value}); }
  static void to_text(const ConfigPair& value, std::string& out) {
    out += '[';
    append_string(out, value.key);
    out += ',';
    append_string(out, value.value);
    out += ']';
  }
};

// The writer always writes all six members.
struct ReferenceData {
  std::vector<MenuCacheRow> catalog_cache;
  std::vector<ConfigPair> venue_config;
  std::vector<StaffRow> staff;
  std::vector<DeviceRegistryRow> devices;
  std::vector<ImageCacheRow> images;  // empty when images_unchanged
  bool images_unchanged = false;  // the caller's images digest matched the master's
  bool operator==(const ReferenceData&) const = default;
};

constexpr auto describe(Tag<ReferenceData>) {
  using R = ReferenceData;
  return record<R>("ReferenceData", skip_unknown, field("catalogCache", &R::catalog_cache),
                   field("venueConfig", &R::venue_config), field("staff", &R::staff),
                   field("devices", &R::devices).defaulted(), field("images", &R::images).defaulted(),
                   field("imagesUnchanged", &R::images_unchanged).defaulted());
}

}  // namespace corvanto::records
