#include "records/repeated_keys.hpp"

#include <functional>
#include <set>
#include <string>

#include "records/json_text.hpp"

namespace corvanto::records {

namespace {

// Walks one value, checking each object's keys; the text's syntax is checked on the way.
Status scan(TextReader& reader) {
  const int c = reader.peek();
  if (c == '{') {
    CORVANTO_RECORDS_TRY(reader.enter());
    reader.bump();
    std::set<std::string, std::less<>> seen;
    bool first = true;
    std::string scratch;
    while (true) {
      bool has = false;
      CORVANTO_RECORDS_TRY(reader.next_member(first, has));
      if (!has) break;
      std::string_view key;
      CORVANTO_RECORDS_TRY(reader.borrowed_string(key, scratch));
      if (!seen.emplace(key).second) return reader.error_here(words::duplicate_field(key));
      CORVANTO_RECORDS_TRY(reader.colon());
      CORVANTO_RECORDS_TRY(scan(reader));
    }
    CORVANTO_RECORDS_TRY(reader.end_object());
    reader.leave();
    return {};
  }
  if (c == '[') {
    CORVANTO_RECORDS_TRY(reader.enter());
    reader.bump();
    bool first = true;
    while (true) {
      bool has = false;
      CORVANTO_RECORDS_TRY(reader.next_element(first, has));
      if (!has) break;
      CORVANTO_RECORDS_TRY(scan(reader));
    }
    CORVANTO_RECORDS_TRY(reader.end_array());
    reader.leave();
    return {};
  }
  return reader.skip();
}

}  // namespace

std::expected<Json, ReadError> parse_refusing_repeated_keys(std::string_view text) {
  TextReader reader(text);
  if (auto status = scan(reader); !status) return std::unexpected(status.take());
  if (auto status = reader.finish(); !status) return std::unexpected(status.take());
  return parse(text);
}

}  // namespace corvanto::records
