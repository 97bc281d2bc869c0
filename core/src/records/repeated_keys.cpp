/*
 * Runs the ordinary JSON parser with its repeat check set to refuse.
 */
#include "records/repeated_keys.hpp"

#include "records/json_text.hpp"

namespace corvanto::records {

std::expected<Json, ReadError> parse_refusing_repeated_keys(std::string_view text) {
  return parse(text, TextReader::Repeats::refuse);
}

}  // namespace corvanto::records
