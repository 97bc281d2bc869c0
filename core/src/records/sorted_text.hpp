#pragma once
// A record's text with every object's keys in byte order: the bytes write_text(to_json(value))
// gives, written straight from the record without building the value. Stored payloads are this
// text (digests and replays read it), so the two must never differ by a byte.
#include <algorithm>
#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "records/codec.hpp"

namespace corvanto::records {

template <class V>
struct SortedText;

template <class V>
void append_sorted_text(std::string& out, const V& value) {
  SortedText<V>::write(value, out);
}

template <class V>
std::string write_sorted_text(const V& value) {
  std::string out;
  append_sorted_text(out, value);
  return out;
}

// Anything with a form of its own goes through its value, which write_text orders.
template <class V>
struct SortedText {
  static void write(const V& value, std::string& out) {
    Json json;
    Codec<V>::to_value(value, json);
    append_text(out, json);
  }
};

// Scalars and enumerations have no keys: their text is the record text.
template <class V>
  requires(std::is_same_v<V, std::string> || std::is_same_v<V, bool> || std::is_same_v<V, Json> ||
           std::is_same_v<V, double> || DescribedEnum<V> ||
           (std::is_integral_v<V> && Codable<V>))
struct SortedText<V> {
  static void write(const V& value, std::string& out) { Codec<V>::to_text(value, out); }
};

template <class V>
struct SortedText<std::optional<V>> {
  static void write(const std::optional<V>& value, std::string& out) {
    if (value)
      SortedText<V>::write(*value, out);
    else
      out += "null";
  }
};

template <class V>
struct SortedText<std::vector<V>> {
  static void write(const std::vector<V>& value, std::string& out) {
    out += '[';
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (i) out += ',';
      SortedText<V>::write(value[i], out);
    }
    out += ']';
  }
};

// A map keyed by text already iterates in byte order, as a value's members do.
template <class V>
struct SortedText<std::map<std::string, V>> {
  static void write(const std::map<std::string, V>& value, std::string& out) {
    append_object(out, value, SortedText<V>::write);
  }
};

// A described record (one read and written by the shape-driven codec): its fields in key order.
template <class T>
  requires(DescribedRecord<T> && requires { Codec<T>::shape; })
struct SortedText<T> {
  using C = Codec<T>;
  static constexpr std::size_t size = C::size;

  template <std::size_t I>
  static void member(const T& value, std::string& out, bool& first) {
    constexpr auto& f = std::get<I>(C::shape.fields);
    using V = typename std::remove_cvref_t<decltype(f)>::value_type;
    if (!C::template written<I>(value)) return;
    C::template append_key<I>(out, first);
    SortedText<V>::write(f.of(value), out);
  }

  static void write(const T& value, std::string& out) {
    out += '{';
    bool first = true;
    [&]<std::size_t... Ks>(std::index_sequence<Ks...>) {
      (member<C::key_order[Ks]>(value, out, first), ...);
    }(std::make_index_sequence<size>{});
    out += '}';
  }
};

}  // namespace corvanto::records
