/*
 * Reads the stored lists of the floor plan and answers two switches that depend on them.
 * `floor_list` parses a text and picks a reader by key; the zone, table and decor readers rebuild
 * each element as a typed record and turn the result back into JSON, while cameras pass through as
 * stored. The small helpers treat a member of the wrong type as missing, which leaves the default
 * to the caller. Table service falls back on whether the plan is on, and that falls back on
 * whether a table survives the reading.
 */
#include "config/floor.hpp"
#include "config/rows.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "config/text.hpp"
#include "records/json_text.hpp"
#include "util/try.hpp"

namespace corvanto::config {
namespace {

using Json = records::Json;

std::string floor_text(const Json& from, const char* name) {
  auto it = from.find(name);
  return it != from.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::optional<std::string> floor_text_if(const Json& from, const char* name) {
  auto it = from.find(name);
  if (it == from.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<double> floor_number(const Json& from, const char* name) {
  auto it = from.find(name);
  if (it == from.end() || !it->is_number()) return std::nullopt;
  const double n = it->get<double>();
  // JSON has no form for infinity or NaN, so such a value counts as missing and the caller's
  // default applies.
  if (!std::isfinite(n)) return std::nullopt;
  return n;
}

std::int64_t floor_seats(const Json& from) {
  const double n = floor_number(from, "seats").value_or(0);
  // Fractions are cut, not rounded: 4.9 gives 4 and 0.5 gives 0. The cap must come before the
  // cast, because casting a double beyond the range of int64 is undefined behaviour.
  return n <= 0 ? 0 : static_cast<std::int64_t>(std::min(std::trunc(n), 1e9));
}

std::optional<std::string> floor_side(const Json& from) {
  auto side = floor_text_if(from, "seatSide");
  if (side && (*side == "bottom" || *side == "top" || *side == "left" || *side == "right")) return side;
  return std::nullopt;
}

// The corner rounding of an element, when it gives a radius.
std::optional<TableCorners> floor_corners(const Json& from) {
  auto it = from.find("corners");
  if (it == from.end() || !it->is_object()) return std::nullopt;
  auto r = floor_number(*it, "r");
  if (!r) return std::nullopt;
  const auto on = [&](const char* corner) {
    auto c = it->find(corner);
    return c != it->end() && c->is_boolean() && c->get<bool>();
  };
  // The values are positional and must follow the member order of TableCorners; two swapped flags
  // would still compile.
  return TableCorners{*r, on("tl"), on("tr"), on("br"), on("bl")};
}

Json read_zones(const Json& list) {
  std::vector<FloorZoneDoc> out;
  for (const auto& zone : list) {
    if (!zone.is_object()) continue;
    auto id = floor_text(zone, "id");
    if (id.empty()) continue;
    out.push_back({id, floor_text(zone, "name"), floor_text_if(zone, "color"), floor_number(zone, "w"), floor_number(zone, "h")});
  }
  return records::to_json(out);
}

Json read_tables(const Json& list) {
  std::vector<FloorTableDoc> out;
  // Counts, per zone, only the tables the grid below has placed; a table with its own coordinates
  // takes no slot.
  std::map<std::string, int> placed_in_zone;
  for (const auto& stored : list) {
    if (!stored.is_object()) continue;
    FloorTableDoc table;
    table.id = floor_text(stored, "id");
    if (table.id.empty()) continue;
    table.name = floor_text(stored, "name");
    table.zone = floor_text(stored, "zone");
    const auto shape = floor_text(stored, "shape");
    table.shape = shape == "round" || shape == "counter" ? shape : "rect";
    auto [x, y, w, h] = std::tuple{floor_number(stored, "x"), floor_number(stored, "y"), floor_number(stored, "w"), floor_number(stored, "h")};
    // This tests presence, not value, so a stored 0 is a valid coordinate. A table with a position
    // but no height loses its position and width too.
    if (x && y && w && h) {
      std::tie(table.x, table.y, table.w, table.h) = std::tuple{*x, *y, *w, *h};
    } else {
      // k starts at 0 in each zone and runs along rows of seven: k = 6 gives x 82, y 4, and k = 7
      // starts the next row at x 4, y 16. Steps of 13 and 12 leave a gap of 3 around tables of 10
      // by 9.
      const int k = placed_in_zone[table.zone]++;
      table.x = 4 + (k % 7) * 13;
      table.y = 4 + (k / 7) * 12;
      table.w = 10;
      table.h = 9;
    }
    table.seats = floor_seats(stored);
    auto active = stored.find("active");
    table.active = !(active != stored.end() && active->is_boolean() && !active->get<bool>());
    table.rotation = floor_number(stored, "rotation").value_or(0);
    table.seat_side = floor_side(stored);
    table.color = floor_text_if(stored, "color");
    table.corners = floor_corners(stored);
    out.push_back(std::move(table));
  }
  return records::to_json(out);
}

// Older plans name a decor element by what it is rather than by how it is drawn.
std::optional<std::pair<std::string, std::string>> floor_old_look(const std::string& kind) {
  static const std::map<std::string, std::pair<std::string, std::string>> looks = {
      {"wall", {"rect", "solid"}},        {"counter", {"rect", "outline"}}, {"label", {"rect", "text"}},
      {"column", {"ellipse", "outline"}}, {"plant", {"ellipse", "outline"}}};
  auto it = looks.find(kind);
  if (it == looks.end()) return std::nullopt;
  return it->second;
}

Json read_decor(const Json& list) {
  std::vector<FloorDecorDoc> out;
  for (const auto& item : list) {
    if (!item.is_object()) continue;
    FloorDecorDoc d;
    // The number is the count of elements kept so far, so the third one kept gets "decor-2" if it
    // has no id. It shifts when an earlier element is removed.
    d.id = floor_text_if(item, "id").value_or(fmt::format("decor-{}", out.size()));
    d.zone = floor_text(item, "zone");
    d.x = floor_number(item, "x").value_or(0);
    d.y = floor_number(item, "y").value_or(0);
    d.w = floor_number(item, "w").value_or(10);
    d.h = floor_number(item, "h").value_or(2);
    d.rotation = floor_number(item, "rotation").value_or(0);
    // A known old `kind` wins over any stored `form` and `fill`; without one, the lookup of an
    // empty name finds nothing.
    if (auto look = floor_old_look(floor_text(item, "kind"))) {
      std::tie(d.form, d.fill) = *look;
    } else {
      d.form = floor_text(item, "form") == "ellipse" ? "ellipse" : "rect";
      const auto fill = floor_text(item, "fill");
      d.fill = fill == "solid" || fill == "text" ? fill : "outline";
    }
    d.text = floor_text_if(item, "text");
    d.color = floor_text_if(item, "color");
    d.corners = floor_corners(item);
    d.seats = floor_seats(item);
    d.seat_side = floor_side(item).value_or("bottom");
    out.push_back(std::move(d));
  }
  return records::to_json(out);
}

Json read_cameras(const Json& list) {
  // A default Json is null, so the array is made explicitly to let an empty result still be a
  // list.
  Json out = Json::array();
  for (const auto& camera : list)
    if (camera.is_object()) out.push_back(camera);
  return out;
}

}  // namespace

bool is_floor_list(std::string_view key) {
  constexpr std::string_view lists[] = {row::zones.key, row::tables.key, row::floor_decor.key, row::cameras.key};
  return std::ranges::find(lists, key) != std::end(lists);
}

std::expected<std::optional<Json>, std::string> floor_list(std::string_view key, std::string_view text) {
  if (trim(text).empty()) return std::nullopt;
  auto parsed = records::parse(text);
  if (!parsed) return std::unexpected(unreadable_json(key));
  const Json list = parsed->is_array() ? std::move(*parsed) : Json::array();
  if (key == row::zones.key) return read_zones(list);
  if (key == row::tables.key) return read_tables(list);
  if (key == row::floor_decor.key) return read_decor(list);
  // Any key not matched above is read as cameras, so callers should pass only keys that
  // `is_floor_list` accepts, and a new list needs a line in both functions.
  return read_cameras(list);
}

namespace {

std::optional<bool> floor_switch(const std::optional<std::string>& text) {
  if (text && *text == "true") return true;
  if (text && *text == "false") return false;
  return std::nullopt;
}

}  // namespace

Read<bool> floor_enabled(SQLite::Database& db) {
  if (auto stored = floor_switch(TRY(value(db, row::floor_enabled.key)))) return *stored;
  auto text = TRY(value(db, row::tables.key));
  if (!text) return false;
  auto read = floor_list(row::tables.key, *text);
  // Three layers are checked in turn: the text parsed, it was not blank, and the list kept an
  // element. Tables stored as [{"name":"A"}] have no id, read as an empty list and give false; an
  // unreadable text gives false as well, not a failure.
  return read && *read && !(**read).empty();
}

Read<bool> floor_table_service(SQLite::Database& db) {
  // An explicit "true" here holds even when the plan itself is off.
  if (auto stored = floor_switch(TRY(value(db, row::floor_table_service.key)))) return *stored;
  return floor_enabled(db);
}

}  // namespace corvanto::config
