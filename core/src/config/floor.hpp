#pragma once
// The floor plan as the floor editor stores it: the zones, the tables, the decor drawn around them
// and the cameras placed on the plan. The engine keeps no rule of its own about the drawing; each
// list is read leniently here (an element that cannot be read is left out, a member of the wrong
// form reads as its default), so that the floor screen, the till's table lists and the editor all
// read one plan rather than parsing the stored text themselves.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/store.hpp"
#include "records/codec.hpp"

namespace corvanto::config {

struct TableCorners {
  double r = 0;
  bool tl = false, tr = false, br = false, bl = false;
};
constexpr auto describe(records::Tag<TableCorners>) {
  using namespace records;
  return record<TableCorners>("TableCorners", skip_unknown, field("r", &TableCorners::r),
                              field("tl", &TableCorners::tl).defaulted(),
                              field("tr", &TableCorners::tr).defaulted(),
                              field("br", &TableCorners::br).defaulted(),
                              field("bl", &TableCorners::bl).defaulted());
}

// A table of the floor plan as the floor editor stores it; the write path checks its name.
struct FloorTableDoc {
  std::string id;
  std::string name;
  std::string zone;
  std::int64_t seats = 0;
  bool active = true;
  std::string shape = "rect";
  double x = 0, y = 0, w = 0, h = 0, rotation = 0;
  std::optional<std::string> seat_side;
  std::optional<std::string> color;
  std::optional<TableCorners> corners;
};
constexpr auto describe(records::Tag<FloorTableDoc>) {
  using namespace records;
  using T = FloorTableDoc;
  return record<T>("FloorTableDoc", skip_unknown, field("id", &T::id),
                   field("name", &T::name).defaulted(), field("zone", &T::zone).defaulted(),
                   field("seats", &T::seats).defaulted(), field("active", &T::active).defaulted(),
                   field("shape", &T::shape).defaulted(), field("x", &T::x).defaulted(),
                   field("y", &T::y).defaulted(), field("w", &T::w).defaulted(),
                   field("h", &T::h).defaulted(), field("rotation", &T::rotation).defaulted(),
                   field("seatSide", &T::seat_side).omit_none(), field("color", &T::color).omit_none(),
                   field("corners", &T::corners).omit_none());
}

// A zone (a room) of the plan; a zone without its own size is drawn at the plan's.
struct FloorZoneDoc {
  std::string id;
  std::string name;
  std::optional<std::string> color;
  std::optional<double> w, h;
};
constexpr auto describe(records::Tag<FloorZoneDoc>) {
  using namespace records;
  using T = FloorZoneDoc;
  return record<T>("FloorZoneDoc", skip_unknown, field("id", &T::id), field("name", &T::name).defaulted(),
                   field("color", &T::color).omit_none(), field("w", &T::w).omit_none(),
                   field("h", &T::h).omit_none());
}

// A drawn element that is no table: a wall, a counter, a label, a column; a bar counter drawn as
// decor may carry seats along one side.
struct FloorDecorDoc {
  std::string id;
  std::string zone;
  double x = 0, y = 0, w = 10, h = 2, rotation = 0;
  std::string form = "rect";
  std::string fill = "outline";
  std::optional<std::string> text;
  std::optional<std::string> color;
  std::optional<TableCorners> corners;
  std::int64_t seats = 0;
  std::string seat_side = "bottom";
};
constexpr auto describe(records::Tag<FloorDecorDoc>) {
  using namespace records;
  using T = FloorDecorDoc;
  return record<T>("FloorDecorDoc", skip_unknown, field("id", &T::id), field("zone", &T::zone).defaulted(),
                   field("x", &T::x).defaulted(), field("y", &T::y).defaulted(), field("w", &T::w).defaulted(),
                   field("h", &T::h).defaulted(), field("rotation", &T::rotation).defaulted(),
                   field("form", &T::form).defaulted(), field("fill", &T::fill).defaulted(),
                   field("text", &T::text).omit_none(), field("color", &T::color).omit_none(),
                   field("corners", &T::corners).omit_none(), field("seats", &T::seats).defaulted(),
                   field("seatSide", &T::seat_side).defaulted());
}

// Whether `key` is one of the four lists of the plan ("zones", "tables", "floorDecor",
// "cameras"), each read as a list of its elements.
bool is_floor_list(std::string_view key);

// One of the plan's lists as its reader keeps it, in the stored form: nothing when nothing (or a
// blank text) is stored; the failure `unreadable_json(key)` when the text is no
// JSON at all, since a screen that shows tables as free must not draw a plan it could only guess.
// JSON that is not a list reads as an empty list. A table lacking any of its four coordinates goes
// on its zone's grid of seven columns, in list order; the cameras are kept as the editor stored
// them (each element an object), the engine reading nothing of them.
std::expected<std::optional<records::Json>, std::string> floor_list(std::string_view key, std::string_view text);

// Whether the plan is on: "floor.enabled" exactly "true" or "false", else whether a table reads.
Read<bool> floor_enabled(SQLite::Database& db);
// Whether dine-in orders take a table: "floor.tableService" exactly "true" or "false", else
// whether the plan is on.
Read<bool> floor_table_service(SQLite::Database& db);

}  // namespace corvanto::config
