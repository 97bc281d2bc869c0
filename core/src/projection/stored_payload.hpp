#pragma once
// Reading a payload straight from its stored text, where that gives exactly what reading the
// parsed value gives.
//
// The text reader is the stricter of the two: it refuses a repeated key, a byte-order mark, "-0"
// for an integer and nesting past its limit, all of which the value parser lets through; on every
// text both accept, strings (escapes and UTF-8 checks alike), integers, booleans, enumerations,
// lists, maps and records come out the same. Whole JSON values and floating-point numbers may
// not ("-0" is an integer to one and a float to the other), and neither may a type with a form
// of its own, unless it is one checked here. So a record qualifies when every field it has, at
// any depth, is one of the former; for the others, and whenever the text reader fails, the
// parsed value is read as before, which keeps its messages.
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "records/codec.hpp"
#include "records/stamped.hpp"

namespace corvanto::projection {

namespace stored_payload_detail {

template <class V>
struct Optional : std::false_type {};
template <class V>
struct Optional<std::optional<V>> : std::true_type {};
template <class V>
struct List : std::false_type {};
template <class V>
struct List<std::vector<V>> : std::true_type {};
template <class V>
struct TextMap : std::false_type {};
template <class V>
struct TextMap<std::map<std::string, V>> : std::true_type {};

}  // namespace stored_payload_detail

template <class V>
consteval bool reads_same_from_text() {
  namespace d = stored_payload_detail;
  using records::Codec;
  if constexpr (std::is_same_v<V, std::string> || std::is_same_v<V, bool>) {
    return true;
  } else if constexpr (std::is_integral_v<V>) {
    return records::Codable<V>;
  } else if constexpr (records::DescribedEnum<V>) {
    return true;
  } else if constexpr (d::Optional<V>::value || d::List<V>::value) {
    return reads_same_from_text<typename V::value_type>();
  } else if constexpr (d::TextMap<V>::value) {
    return reads_same_from_text<typename V::mapped_type>();
  } else if constexpr (std::is_same_v<V, records::StampedStockComponent>) {
    // Read through its wire form, the same way by both readers.
    return reads_same_from_text<records::StampedStockComponentWire>();
  } else if constexpr (records::DescribedRecord<V> && requires { Codec<V>::shape; }) {
    using Fields = std::remove_cvref_t<decltype(Codec<V>::shape.fields)>;
    return []<std::size_t... Is>(std::index_sequence<Is...>) {
      return (reads_same_from_text<
                  typename std::remove_cvref_t<std::tuple_element_t<Is, Fields>>::value_type>() &&
              ...);
    }(std::make_index_sequence<std::tuple_size_v<Fields>>{});
  } else {
    return false;
  }
}

// The payload as the value parser reads stored text: null when it does not parse.
records::Json parse_stored_payload(std::string_view text);

}  // namespace corvanto::projection
