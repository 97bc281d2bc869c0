#pragma once
// Reading one JSON object member by member into a record: unknown members are ignored; a
// missing required member or a member of the wrong JSON type is an error in the reader's words.
#include <fmt/format.h>

#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvanto::config::reading {

using Json = nlohmann::json;
template <class T>
using Got = std::expected<T, std::string>;

// "string \"x\"", "integer `5`", "floating point `5.5`", "boolean `true`", "null", "a sequence",
// "a map".
std::string found(const Json& value);

inline std::string invalid_type(const Json& value, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", found(value), expected);
}

// A JSON value as T; T is std::string, std::int64_t or bool.
template <class T>
Got<T> as(const Json& value);

template <>
inline Got<std::string> as<std::string>(const Json& value) {
  if (!value.is_string()) return std::unexpected(invalid_type(value, "a string"));
  return value.get<std::string>();
}

template <>
inline Got<std::int64_t> as<std::int64_t>(const Json& value) {
  if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
  if (value.is_number_unsigned()) {
    auto n = value.get<std::uint64_t>();
    if (n <= static_cast<std::uint64_t>(INT64_MAX)) return static_cast<std::int64_t>(n);
    return std::unexpected(fmt::format("invalid value: integer `{}`, expected i64", n));
  }
  return std::unexpected(invalid_type(value, "i64"));
}

template <>
inline Got<bool> as<bool>(const Json& value) {
  if (!value.is_boolean()) return std::unexpected(invalid_type(value, "a boolean"));
  return value.get<bool>();
}

// The members of one JSON object.
class Fields {
 public:
  static Got<Fields> of(const Json& value, std::string_view record) {
    if (!value.is_object())
      return std::unexpected(invalid_type(value, fmt::format("struct {}", record)));
    return Fields(value);
  }

  const Json* find(std::string_view name) const {
    auto it = object_->find(name);
    return it == object_->end() ? nullptr : &*it;
  }

  template <class T>
  Got<T> required(std::string_view name) const {
    const Json* v = find(name);
    if (!v) return std::unexpected(fmt::format("missing field `{}`", name));
    return as<T>(*v);
  }
  // Absent gives `fallback`; null is a wrong type.
  template <class T>
  Got<T> defaulted(std::string_view name, T fallback) const {
    const Json* v = find(name);
    if (!v) return fallback;
    return as<T>(*v);
  }
  // Absent and null both give nothing.
  template <class T>
  Got<std::optional<T>> nullable(std::string_view name) const {
    const Json* v = find(name);
    if (!v || v->is_null()) return std::optional<T>{};
    auto got = as<T>(*v);
    if (!got) return std::unexpected(std::move(got).error());
    return std::optional<T>{std::move(*got)};
  }

 private:
  explicit Fields(const Json& object) : object_(&object) {}
  const Json* object_;
};

// Every element of a JSON array through `read`; the first failure is the answer.
template <class Read>
auto list(const Json& value, Read read)
    -> Got<std::vector<typename decltype(read(value))::value_type>> {
  using T = typename decltype(read(value))::value_type;
  if (!value.is_array()) return std::unexpected(invalid_type(value, "a sequence"));
  std::vector<T> out;
  out.reserve(value.size());
  for (const auto& element : value) {
    auto got = read(element);
    if (!got) return std::unexpected(std::move(got).error());
    out.push_back(std::move(*got));
  }
  return out;
}

}  // namespace corvanto::config::reading
