#pragma once
// The TypeScript form of described records: each record reached is declared once, by its record
// name, from a run-time description of its shape (TsShape). A value type with a codec of its own
// must say its TypeScript form with a TsForm specialisation; without one the walk does not compile.
#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "records/codec.hpp"
#include "records/command.hpp"

namespace corvanto::tools {

template <class V>
struct TsForm;  // static constexpr std::string_view type: the TypeScript form of V

template <class V>
struct is_vector : std::false_type {};
template <class V>
struct is_vector<std::vector<V>> : std::true_type {};
template <class V>
struct is_text_map : std::false_type {};
template <class V>
struct is_text_map<std::map<std::string, V>> : std::true_type {};

// A value type as the TypeScript writer sees it, described at run time: the writer itself is then
// compiled once rather than once for every record type it reaches (a walk of templates over every
// record kept the compiler busy for minutes). Each type's description is a constant; what a type
// reaches is named by a function, so that a record may reach itself.
struct TsShape;
using TsShapeOf = const TsShape& (*)();
struct TsMember {
  std::string_view key;
  records::Presence presence;
  records::WriteForm write;
  TsShapeOf type;
};
struct TsShape {
  enum class Kind : std::uint8_t { text, boolean, number, unknown, optional, list, text_map, enumeration, record, own };
  Kind kind;
  TsShapeOf element = nullptr;               // optional, list, text_map
  std::string_view name;                     // record: its name; own: its TypeScript form
  std::span<const std::string_view> names;   // enumeration
  std::vector<TsMember> (*members)() = nullptr;  // record
};

template <class V>
const TsShape& ts_shape();

template <class T>
std::vector<TsMember> ts_members() {
  return std::apply(
      [](const auto&... f) {
        return std::vector<TsMember>{
            TsMember{f.key, f.presence, f.write, &ts_shape<typename std::remove_cvref_t<decltype(f)>::value_type>}...};
      },
      records::shape_of<T>.fields);
}

template <class V>
constexpr TsShape make_ts_shape() {
  using Kind = TsShape::Kind;
  if constexpr (std::is_same_v<V, std::string>) {
    return {Kind::text};
  } else if constexpr (std::is_same_v<V, bool>) {
    return {Kind::boolean};
  } else if constexpr (std::is_arithmetic_v<V>) {
    return {Kind::number};
  } else if constexpr (std::is_same_v<V, records::Json>) {
    return {Kind::unknown};
  } else if constexpr (records::is_optional<V>::value) {
    return {Kind::optional, &ts_shape<typename V::value_type>};
  } else if constexpr (is_vector<V>::value) {
    return {Kind::list, &ts_shape<typename V::value_type>};
  } else if constexpr (is_text_map<V>::value) {
    return {Kind::text_map, &ts_shape<typename V::mapped_type>};
  } else if constexpr (records::DescribedEnum<V>) {
    return {Kind::enumeration, nullptr, {}, records::shape_of<V>.names};
  } else if constexpr (records::DescribedRecord<V>) {
    return {Kind::record, nullptr, records::shape_of<V>.name, {}, &ts_members<V>};
  } else {
    return {Kind::own, nullptr, TsForm<V>::type};
  }
}

template <class V>
const TsShape& ts_shape() {
  static constexpr TsShape shape = make_ts_shape<V>();
  return shape;
}

class RecordTypes {
 public:
  // Declares T (and what it reaches); `input` also declares NameInput, the form a command takes.
  template <records::DescribedRecord T>
  void add(bool input = false) {
    declare(ts_shape<T>());
    if (input) declare_input(ts_shape<T>());
  }

  // Every declaration, sorted by name, then every value.
  std::string text() const;

  const std::map<std::string, std::string>& declarations() const { return declarations_; }

  // A type the records reach that is not a described record: declared by its TypeScript form.
  void declare_as(std::string name, std::string body) { declarations_[std::move(name)] = std::move(body); }

  // A value the page reads at run time (a table written from the engine's lists), as a constant.
  void declare_value(std::string name, std::string body) { values_[std::move(name)] = std::move(body); }

  template <records::DescribedRecord T>
  std::string name_of() {
    return declare(ts_shape<T>());
  }

  // NameInput, the form T takes as input: keys the reader may miss are optional.
  template <records::DescribedRecord T>
  std::string input_name_of() {
    return input_name_of(ts_shape<T>());
  }

  // The TypeScript form of any value the records hold.
  template <class V>
  std::string form_of() {
    return type(ts_shape<V>());
  }

 private:
  // With `input`, a record reached is named by its input form, so that a nested member the reader
  // may miss is optional there too.
  std::string type(const TsShape& shape, bool input = false);
  std::string declare(const TsShape& record);
  void declare_input(const TsShape& record);
  std::string input_name_of(const TsShape& record);

  std::map<std::string, std::string> declarations_;
  std::map<std::string, std::string> values_;
};

// The type of the first listed event: a sample event must have a listed type, since the pages'
// Event is the union of them. Defined with the engine's contract, the one unit that reads the list of
// every event type anyway, rather than in every unit and the precompiled header.
std::string first_event_type();

// A value of each shape for checking the written form against the declared one: with `set`,
// every optional holds a value and every list one element; without, all are empty.
template <class V>
void fill(V& value, bool set, int depth = 0) {
  if (depth > 4) return;  // a record that reaches itself
  if constexpr (records::is_optional<V>::value) {
    if (set) {
      fill(value.emplace(), set, depth + 1);
    } else {
      value.reset();
    }
  } else if constexpr (is_vector<V>::value) {
    value.clear();
    if (set) fill(value.emplace_back(), set, depth + 1);
  } else if constexpr (is_text_map<V>::value) {
    value.clear();
    if (set) fill(value["key"], set, depth + 1);
  } else if constexpr (records::DescribedRecord<V>) {
    std::apply([&](const auto&... f) { (fill(f.of(value), set, depth + 1), ...); },
               records::shape_of<V>.fields);
    if constexpr (std::is_same_v<V, records::Event>) value.type = first_event_type();
  }
}

}  // namespace corvanto::tools
