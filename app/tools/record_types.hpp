#pragma once
// The TypeScript form of described records: a walk over shape_of<T> that declares each record it
// reaches once, by its record name. A value type with a codec of its own must say its TypeScript
// form with a TsForm specialisation; without one the walk does not compile.
#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "projection/event_types.hpp"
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

class RecordTypes {
 public:
  // Declares T (and what it reaches); `input` also declares NameInput, the form a command takes.
  template <records::DescribedRecord T>
  void add(bool input = false) {
    declare<T>();
    if (input) declare_input<T>();
  }

  // Every declaration, sorted by name, then every value.
  std::string text() const {
    std::string out;
    for (const auto& [name, body] : declarations_) out += "export type " + name + " = " + body + ";\n";
    for (const auto& [name, body] : values_) out += "export const " + name + " = " + body + " as const;\n";
    return out;
  }

  const std::map<std::string, std::string>& declarations() const { return declarations_; }

  // A type the records reach that is not a described record: declared by its TypeScript form.
  void declare_as(std::string name, std::string body) { declarations_[std::move(name)] = std::move(body); }

  // A value the page reads at run time (a table written from the engine's lists), as a constant.
  void declare_value(std::string name, std::string body) { values_[std::move(name)] = std::move(body); }

  template <records::DescribedRecord T>
  std::string name_of() {
    return declare<T>();
  }

  // NameInput, the form T takes as input: keys the reader may miss are optional.
  template <records::DescribedRecord T>
  std::string input_name_of() {
    declare<T>();
    declare_input<T>();
    return std::string(records::shape_of<T>.name) + "Input";
  }

  // The TypeScript form of any value the records hold.
  template <class V>
  std::string form_of() {
    return type<V>();
  }

 private:
  static std::string grouped(const std::string& t) {
    return t.find(' ') == std::string::npos ? t : "(" + t + ")";
  }

  // With `input`, a record reached is named by its input form, so that a nested member the reader
  // may miss is optional there too.
  template <class V>
  std::string type(bool input = false) {
    if constexpr (std::is_same_v<V, std::string>) {
      return "string";
    } else if constexpr (std::is_same_v<V, bool>) {
      return "boolean";
    } else if constexpr (std::is_arithmetic_v<V>) {
      return "number";
    } else if constexpr (std::is_same_v<V, records::Json>) {
      return "unknown";
    } else if constexpr (records::is_optional<V>::value) {
      return type<typename V::value_type>(input) + " | null";
    } else if constexpr (is_vector<V>::value) {
      return grouped(type<typename V::value_type>(input)) + "[]";
    } else if constexpr (is_text_map<V>::value) {
      return "Record<string, " + type<typename V::mapped_type>(input) + ">";
    } else if constexpr (records::DescribedEnum<V>) {
      std::string out;
      for (auto name : records::shape_of<V>.names) out += (out.empty() ? "\"" : " | \"") + std::string(name) + "\"";
      return out;
    } else if constexpr (records::DescribedRecord<V>) {
      return input ? input_name_of<V>() : declare<V>();
    } else {
      return std::string(TsForm<V>::type);
    }
  }

  // A member's name as TypeScript takes it: quoted when it is no identifier ("brand-background").
  static std::string member_name(std::string_view key) {
    const bool plain = !key.empty() && !(key[0] >= '0' && key[0] <= '9') &&
                       std::ranges::all_of(key, [](char c) {
                         return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                                c == '$';
                       });
    return plain ? std::string(key) : "\"" + std::string(key) + "\"";
  }

  template <class T>
  std::string declare() {
    const auto& shape = records::shape_of<T>;
    std::string name(shape.name);
    if (declarations_.contains(name)) return name;
    declarations_[name] = "";  // a record may reach itself
    std::string body = "{";
    std::apply(
        [&](const auto&... f) {
          ((body += " " + member_name(f.key) + (left_out_when_written(f) ? "?: " : ": ") +
                    type<typename std::remove_cvref_t<decltype(f)>::value_type>() + ";"),
           ...);
        },
        shape.fields);
    declarations_[name] = body + " }";
    return name;
  }

  template <class T>
  void declare_input() {
    const auto& shape = records::shape_of<T>;
    const std::string name = std::string(shape.name) + "Input";
    if (declarations_.contains(name)) return;
    declarations_[name] = "";  // an input may reach itself
    std::string body = "{";
    std::apply(
        [&](const auto&... f) {
          ((body += " " + member_name(f.key) + (f.presence == records::Presence::required ? ": " : "?: ") +
                    type<typename std::remove_cvref_t<decltype(f)>::value_type>(true) + ";"),
           ...);
        },
        shape.fields);
    declarations_[name] = body + " }";
  }

  // A key the answer may lack: one written only when set or not default, and a defaulted one.
  template <class F>
  static constexpr bool left_out_when_written(const F& f) {
    return f.write != records::WriteForm::always || f.presence == records::Presence::defaulted;
  }

  std::map<std::string, std::string> declarations_;
  std::map<std::string, std::string> values_;
};

// The type of the first listed event: a sample event must have a listed type, since the pages'
// Event is the union of them.
inline std::string first_event_type() {
  std::string first;
  projection::each_event_type([&](const auto& row) {
    if (first.empty()) first = row.type;
  });
  return first;
}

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
    std::apply([&](const auto&... f) { (fill(value.*(f.member), set, depth + 1), ...); },
               records::shape_of<V>.fields);
    if constexpr (std::is_same_v<V, records::Event>) value.type = first_event_type();
  }
}

}  // namespace corvanto::tools
