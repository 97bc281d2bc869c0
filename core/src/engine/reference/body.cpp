#include "engine/reference/body.hpp"

#include <cmath>

#include <fmt/format.h>
#include <sqlite3.h>

#include "records/json_text.hpp"
#include "util/utf8.hpp"

namespace corvanto::engine::reference {

bool BodyWriter::pass_on() {
  if (stopped_) return false;
  if (piece_.empty()) return true;
  if (!sink_(piece_)) {
    stopped_ = true;
    return false;
  }
  piece_.clear();
  return true;
}

void append_cell(std::string& out, const SQLite::Column& cell) {
  switch (cell.getType()) {
    case SQLITE_INTEGER:
      fmt::format_to(std::back_inserter(out), "{}", cell.getInt64());
      return;
    case SQLITE_FLOAT: {
      const double value = cell.getDouble();
      if (std::isfinite(value))
        records::append_text(out, records::Json(value));
      else
        out += "null";
      return;
    }
    case SQLITE_TEXT: {
      const std::string_view text(cell.getText(), static_cast<std::size_t>(cell.getBytes()));
      if (util::utf8::valid(text))
        records::append_string(out, text);
      else
        records::append_string(out, util::utf8::lossy(text));
      return;
    }
    default:
      out += "null";
  }
}

}  // namespace corvanto::engine::reference
