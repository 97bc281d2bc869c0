/*
 * Describes a JSON value by type for a message, adding the text of scalars: 12 becomes "integer
 * `12`". Arrays and objects are named without their contents, which keeps the message short.
 */
#include "config/record_reader.hpp"

namespace corvanto::config::reading {

std::string found(const Json& value) {
  switch (value.type()) {
    case Json::value_t::string:
      // dump already puts quotes around a string, so no backticks are added.
      return fmt::format("string {}", value.dump());
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return fmt::format("integer `{}`", value.dump());
    case Json::value_t::number_float:
      return fmt::format("floating point `{}`", value.dump());
    case Json::value_t::boolean:
      return fmt::format("boolean `{}`", value.dump());
    case Json::value_t::null:
      return "null";
    case Json::value_t::array:
      return "a sequence";
    case Json::value_t::object:
      return "a map";
    default:
      return "a value";
  }
}

}  // namespace corvanto::config::reading
