#pragma once
// Internally tagged records: the tag under "kind" beside the variant's own keys, or, as an array,
// the tag first and then the variant's values in its order.
#include <array>
#include <string_view>
#include <variant>

#include "records/codec.hpp"

namespace corvanto::records {

namespace tagged {

template <class Variant, std::size_t N>
struct Tags {
  std::string_view name;  // for the type error of a value that is neither object nor array
  std::array<std::string_view, N> tags;
};

template <class Variant, std::size_t... Is>
Status read_alternative(std::size_t index, Json& value, Variant& out,
                        std::index_sequence<Is...>) {
  Status status;
  (void)((index == Is ? (status = Codec<std::variant_alternative_t<Is, Variant>>::from_value(
                             value, out.template emplace<Is>()),
                         true)
                      : false) ||
         ...);
  return status;
}

template <class Variant, std::size_t N>
Status from_value(const Tags<Variant, N>& shape, Json& value, Variant& out) {
  const auto pick = [&](const Json& tag, std::size_t& index) -> Status {
    const auto* text = tag.get_ptr<const Json::string_t*>();
    if (!text) return ReadError{words::invalid_type(words::found(tag), "a string")};
    for (index = 0; index < N; ++index)
      if (shape.tags[index] == *text) return {};
    return ReadError{words::unknown_variant(*text, shape.tags)};
  };
  std::size_t index = 0;
  if (auto* members = value.get_ptr<Json::object_t*>()) {
    const auto tag = members->find("kind");
    if (tag == members->end()) return ReadError{words::missing_field("kind")};
    CORVANTO_RECORDS_TRY(pick(tag->second, index));
    return read_alternative(index, value, out,
                            std::make_index_sequence<std::variant_size_v<Variant>>{});
  }
  if (auto* elements = value.get_ptr<Json::array_t*>()) {
    if (elements->empty()) return ReadError{words::missing_field("kind")};
    CORVANTO_RECORDS_TRY(pick(elements->front(), index));
    Json rest(Json::value_t::array);
    auto& values = *rest.get_ptr<Json::array_t*>();
    values.assign(std::make_move_iterator(elements->begin() + 1),
                  std::make_move_iterator(elements->end()));
    return read_alternative(index, rest, out,
                            std::make_index_sequence<std::variant_size_v<Variant>>{});
  }
  return ReadError{words::invalid_type(words::found(value),
                                       "internally tagged enum " + std::string(shape.name))};
}

template <class Variant, std::size_t N>
void to_value(const Tags<Variant, N>& shape, const Variant& value, Json& out) {
  std::visit([&](const auto& alternative) { out = to_json(alternative); }, value);
  out["kind"] = std::string(shape.tags[value.index()]);
}

template <class Variant, std::size_t N>
void to_text(const Tags<Variant, N>& shape, const Variant& value, std::string& out) {
  std::visit(
      [&](const auto& alternative) {
        std::string body = records::to_text(alternative);
        out += "{\"kind\":";
        append_string(out, shape.tags[value.index()]);
        if (body.size() > 2) out += ',';
        out.append(body, 1, std::string::npos);
      },
      value);
}

// The codec of a record `T` whose one member `Member` is the tagged variant.
template <class T, auto Member, const auto& Shape>
struct VariantCodec {
  static Status from_value(Json& value, T& out) { return tagged::from_value(Shape, value, out.*Member); }
  static Status from_text(TextReader& reader, T& out) {
    Json value;
    CORVANTO_RECORDS_TRY(reader.value(value));
    return from_value(value, out);
  }
  static void to_value(const T& value, Json& out) { tagged::to_value(Shape, value.*Member, out); }
  static void to_text(const T& value, std::string& out) { tagged::to_text(Shape, value.*Member, out); }
};

}  // namespace tagged

}  // namespace corvanto::records
