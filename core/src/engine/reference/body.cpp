/*
 * Turns SQLite cells into JSON text and moves that text to a sink in pieces. Writers append to the
 * piece that out() exposes, append_cell adding one value per call, and pass_on gives the piece to
 * the sink and empties it for reuse. A refusal is remembered, so later calls hand nothing on and
 * outcome() reports the stop.
 */
#include "engine/reference/body.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <fmt/format.h>
#include <sqlite3.h>

#include "records/json_text.hpp"
#include "util/utf8.hpp"

namespace corvanto::engine::reference {

bool BodyWriter::pass_on() {
  // After a refusal the sink is not called again, even with text waiting.
  if (stopped_) return false;
  if (piece_.empty()) return true;
  if (!sink_(piece_)) {
    stopped_ = true;
    return false;
  }
  piece_.clear();
  return true;
}

namespace {

// Plain ASCII with nothing to escape, eight bytes at a time: most cells are such.
bool plain_ascii(const unsigned char* p, std::size_t n) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, p + i, 8);
    const std::uint64_t quote = word ^ (kOnes * '"');
    const std::uint64_t backslash = word ^ (kOnes * '\\');
    // A hit leaves its byte's high bit set: a quote 0x22 XORs to 0, and 0 - 1 gives 0xFF. A borrow
    // starts only at a byte that is itself a hit, so the answer for the whole word stays exact.
    const std::uint64_t attention =
        ((word - kOnes * 0x20) & ~word) | ((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash) | word;
    if (attention & kHigh) return false;
  }
  for (; i < n; ++i)
    if (p[i] < 0x20 || p[i] >= 0x80 || p[i] == '"' || p[i] == '\\') return false;
  return true;
}

}  // namespace

void append_cell(std::string& out, sqlite3_stmt* row, int column) {
  switch (sqlite3_column_type(row, column)) {
    case SQLITE_INTEGER: {
      char digits[24];
      const auto end = std::to_chars(digits, digits + sizeof digits, sqlite3_column_int64(row, column)).ptr;
      out.append(digits, end);
      return;
    }
    case SQLITE_FLOAT: {
      const double value = sqlite3_column_double(row, column);
      if (std::isfinite(value))
        records::append_text(out, records::Json(value));
      else
        out += "null";
      return;
    }
    case SQLITE_TEXT: {
      const auto* bytes = sqlite3_column_text(row, column);
      // Asked after sqlite3_column_text, so it counts the bytes of the UTF-8 text just returned.
      const auto size = static_cast<std::size_t>(sqlite3_column_bytes(row, column));
      if (plain_ascii(bytes, size)) {
        out += '"';
        out.append(reinterpret_cast<const char*>(bytes), size);
        out += '"';
        return;
      }
      const std::string_view text(reinterpret_cast<const char*>(bytes), size);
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
