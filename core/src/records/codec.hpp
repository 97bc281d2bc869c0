#pragma once
// The record codec: a record is described once, and its readers (from a parsed value, from JSON
// text) and writers (to a value, to compact text) all follow from that description.
//
//   struct Approval { std::string staff_id; std::string pin_proof; };
//
//   constexpr auto describe(records::Tag<Approval>) {   // beside the struct, found by ADL
//     using namespace records;
//     return record<Approval>("Approval", skip_unknown,
//                             field("staffId", &Approval::staff_id),
//                             field("pinProof", &Approval::pin_proof));
//   }
//
//   auto approval = TRY(records::read<Approval>(std::move(value)));   // or read_text<Approval>(text)
//   Json value = records::to_json(approval);  std::string text = records::to_text(approval);
//
// Field order is the declaration order: array-form positions, the order missing fields are
// looked for, the key list of "unknown field" and the key order of written text. A field is
// required unless its type is std::optional (then optional: absent or null gives none, but the
// array form still needs its element); .defaulted() lets it be absent in both forms and keeps the
// member's default initializer. Optional fields are written as null unless .omit_none();
// .omit_default() leaves a field out when it equals the member's default.
//
// Enumerations are described with variants<E>("wire_a", "wire_b", ...) in the order of their
// enumerators (0, 1, 2, ...).
#include <algorithm>
#include <array>
#include <bitset>
#include <charconv>
#include <cstdint>
#include <expected>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "records/error.hpp"
#include "records/json_text.hpp"

namespace corvanto::records {

template <class T>
struct Tag {};

enum class UnknownKeys : std::uint8_t { refuse, skip };
inline constexpr UnknownKeys refuse_unknown = UnknownKeys::refuse;
inline constexpr UnknownKeys skip_unknown = UnknownKeys::skip;

enum class Presence : std::uint8_t { required, optional, defaulted };
enum class WriteForm : std::uint8_t { always, omit_none, omit_default };

template <class V>
struct is_optional : std::false_type {};
template <class V>
struct is_optional<std::optional<V>> : std::true_type {};

template <class Owner, class V>
struct Field {
  using owner_type = Owner;
  using value_type = V;

  V Owner::*member;
  std::string_view key;
  Presence presence = is_optional<V>::value ? Presence::optional : Presence::required;
  WriteForm write = WriteForm::always;

  constexpr Field required() const { return with(Presence::required, write); }
  constexpr Field optional() const {
    static_assert(is_optional<V>::value, "only a std::optional field can be optional");
    return with(Presence::optional, write);
  }
  // May be absent in both forms (and left off the end of the array form); keeps the member's
  // default initializer then. null is still read by the type: taken only by a std::optional.
  constexpr Field defaulted() const { return with(Presence::defaulted, write); }
  constexpr Field omit_none() const {
    static_assert(is_optional<V>::value, "only a std::optional field can be none");
    return with(presence, WriteForm::omit_none);
  }
  constexpr Field omit_default() const { return with(presence, WriteForm::omit_default); }

  constexpr V& of(Owner& owner) const { return owner.*member; }
  constexpr const V& of(const Owner& owner) const { return owner.*member; }

 private:
  constexpr Field with(Presence p, WriteForm w) const {
    Field f = *this;
    f.presence = p;
    f.write = w;
    return f;
  }
};

template <class Owner, class V>
constexpr Field<Owner, V> field(std::string_view key, V Owner::*member) {
  return Field<Owner, V>{member, key};
}

// A field of a sub-record held in the owner's member `part`, read and written flat among the
// owner's own fields: the same key, presence and form as in the sub-record's description.
template <class Owner, class Part, class Inner>
struct PartField {
  using owner_type = Owner;
  using value_type = typename Inner::value_type;

  Part Owner::*part;
  Inner inner;
  std::string_view key = inner.key;
  Presence presence = inner.presence;
  WriteForm write = inner.write;

  constexpr value_type& of(Owner& owner) const { return inner.of(owner.*part); }
  constexpr const value_type& of(const Owner& owner) const { return inner.of(owner.*part); }
};

// A described sub-record whose fields stand in the owner's text where this stands, as if they
// were the owner's own: records that share a group of members keep one description of it, and
// their text is what it would be with the members written out.
template <class Owner, class Part>
struct Flat {
  Part Owner::*part;
  bool plain = false;

  // Each of the sub-record's fields as a field(...) of its type would be, whatever its description
  // says of presence and form: a read model that writes every key, null when it holds nothing,
  // shares the group with a payload that leaves such keys out.
  constexpr Flat as_plain() const { return Flat{part, true}; }
};

template <class Owner, class Part>
constexpr Flat<Owner, Part> flat(Part Owner::*part) {
  return Flat<Owner, Part>{part};
}

template <class T, class... Fs>
struct RecordShape {
  static constexpr std::size_t size = sizeof...(Fs);
  std::string_view name;
  UnknownKeys unknown_keys;
  std::tuple<Fs...> fields;
  std::array<std::string_view, sizeof...(Fs)> keys;
};

template <class T>
inline constexpr auto shape_of = describe(Tag<T>{});

namespace detail {
template <class F>
constexpr auto fields_of(const F& field) {
  return std::tuple<F>{field};
}
template <class Owner, class Part>
constexpr auto fields_of(const Flat<Owner, Part>& flat) {
  const auto one = [&](const auto& inner) {
    using Inner = std::remove_cvref_t<decltype(inner)>;
    PartField<Owner, Part, Inner> f{flat.part, inner};
    if (flat.plain) {
      f.presence = is_optional<typename Inner::value_type>::value ? Presence::optional : Presence::required;
      f.write = WriteForm::always;
    }
    return f;
  };
  return std::apply([&](const auto&... inner) { return std::tuple{one(inner)...}; }, shape_of<Part>.fields);
}
}  // namespace detail

// `fields` are field(...)s and flat(...)s, the latter standing for the sub-record's fields.
template <class T, class... Args>
constexpr auto record(std::string_view name, UnknownKeys unknown_keys, Args... fields) {
  static_assert(sizeof...(Args) > 0, "a record has at least one field");
  return std::apply(
      [&](const auto&... fs) {
        return RecordShape<T, std::remove_cvref_t<decltype(fs)>...>{name, unknown_keys, {fs...}, {fs.key...}};
      },
      std::tuple_cat(detail::fields_of(fields)...));
}

template <class E, std::size_t N>
struct EnumShape {
  std::array<std::string_view, N> names;
  // Also read {"<wire value>": null}.
  bool tagged_form = true;
  constexpr EnumShape without_tagged_form() const {
    EnumShape e = *this;
    e.tagged_form = false;
    return e;
  }
};

template <class E, class... Names>
constexpr EnumShape<E, sizeof...(Names)> variants(Names... names) {
  static_assert(std::is_enum_v<E>);
  return EnumShape<E, sizeof...(Names)>{{std::string_view(names)...}};
}

namespace detail {
template <class S>
struct is_record_shape : std::false_type {};
template <class T, class... Fs>
struct is_record_shape<RecordShape<T, Fs...>> : std::true_type {};
template <class S>
struct is_enum_shape : std::false_type {};
template <class E, std::size_t N>
struct is_enum_shape<EnumShape<E, N>> : std::true_type {};
}  // namespace detail

template <class T>
concept DescribedRecord = requires {
  describe(Tag<T>{});
} && detail::is_record_shape<std::remove_cvref_t<decltype(describe(Tag<T>{}))>>::value;

template <class T>
concept DescribedEnum = std::is_enum_v<T> && requires {
  describe(Tag<T>{});
} && detail::is_enum_shape<std::remove_cvref_t<decltype(describe(Tag<T>{}))>>::value;

// How one value type is read and written. Specialise it for a type with a form of its own,
// with the four static members the built-in ones have:
//   static Status from_value(Json& value, V& out);      // may move out of value
//   static Status from_text(TextReader& reader, V& out); // errors through reader.error_here/peek
//   static void to_value(const V& value, Json& out);
//   static void to_text(const V& value, std::string& out);
template <class V>
struct Codec;

template <class V>
concept Codable = requires { sizeof(Codec<V>); };

// A parsed value as the readers take it: one they may take apart, or one they read in place.
template <class J>
concept JsonValue = std::is_same_v<std::remove_const_t<J>, Json>;

// Whether V's codec reads a value in place. The built-in ones do, copying texts instead of
// moving them; a codec with only the form that takes its value apart is given a copy of its own
// part (see value_into).
template <class V>
concept ReadsInPlace = requires(const Json& value, V& out) { Codec<V>::from_value(value, out); };

template <class V, JsonValue J>
Status value_into(J& value, V& out) {
  if constexpr (!std::is_const_v<J> || ReadsInPlace<V>) {
    return Codec<V>::from_value(value, out);
  } else {
    Json copy = value;
    return Codec<V>::from_value(copy, out);
  }
}

namespace detail {

// The value's P (string_t, array_t, object_t) as const when the value is.
template <class P, JsonValue J>
auto* held(J& value) {
  if constexpr (std::is_const_v<J>)
    return value.template get_ptr<const P*>();
  else
    return value.template get_ptr<P*>();
}

// Moved out of a value the reader may take apart, copied from one it reads in place.
template <JsonValue J, class X>
decltype(auto) taken(X& x) {
  if constexpr (std::is_const_v<J>)
    return static_cast<const X&>(x);
  else
    return std::move(x);
}

}  // namespace detail

// ---------------------------------------------------------------------------------------------
// Scalars

template <>
struct Codec<std::string> {
  template <JsonValue J>
  static Status from_value(J& value, std::string& out) {
    if (auto* s = detail::held<Json::string_t>(value)) {
      out = detail::taken<J>(*s);
      return {};
    }
    return ReadError{words::invalid_type(words::found(value), "a string")};
  }
  static Status from_text(TextReader& reader, std::string& out) {
    if (reader.peek() == '"') {
      reader.bump();
      return reader.string(out);
    }
    return reader.invalid_type("a string");
  }
  static void to_value(const std::string& value, Json& out) { out = value; }
  static void to_text(const std::string& value, std::string& out) { append_string(out, value); }
};

template <>
struct Codec<bool> {
  template <JsonValue J>
  static Status from_value(J& value, bool& out) {
    if (value.is_boolean()) {
      out = value.template get<bool>();
      return {};
    }
    return ReadError{words::invalid_type(words::found(value), "a boolean")};
  }
  static Status from_text(TextReader& reader, bool& out) {
    const int c = reader.peek();
    if (c == 't') {
      reader.bump();
      out = true;
      return reader.ident("rue");
    }
    if (c == 'f') {
      reader.bump();
      out = false;
      return reader.ident("alse");
    }
    return reader.invalid_type("a boolean");
  }
  static void to_value(bool value, Json& out) { out = value; }
  static void to_text(bool value, std::string& out) { out += value ? "true" : "false"; }
};

template <class I>
  requires(std::is_integral_v<I> && !std::is_same_v<I, bool> && !std::is_same_v<I, char>)
struct Codec<I> {
  static constexpr std::string_view expected() {
    constexpr bool s = std::is_signed_v<I>;
    switch (sizeof(I)) {
      case 1: return s ? "i8" : "u8";
      case 2: return s ? "i16" : "u16";
      case 4: return s ? "i32" : "u32";
      default: return s ? "i64" : "u64";
    }
  }
  static bool fits_signed(std::int64_t v) {
    if constexpr (std::is_signed_v<I>)
      return v >= std::numeric_limits<I>::min() && v <= std::numeric_limits<I>::max();
    else
      return v >= 0 && static_cast<std::uint64_t>(v) <= std::numeric_limits<I>::max();
  }
  static bool fits_unsigned(std::uint64_t v) {
    return v <= static_cast<std::uint64_t>(std::numeric_limits<I>::max());
  }
  template <JsonValue J>
  static Status from_value(J& value, I& out) {
    switch (value.type()) {
      case Json::value_t::number_integer: {
        const auto v = value.template get<std::int64_t>();
        if (!fits_signed(v)) return ReadError{words::invalid_value(words::found_integer(v), expected())};
        out = static_cast<I>(v);
        return {};
      }
      case Json::value_t::number_unsigned: {
        const auto v = value.template get<std::uint64_t>();
        if (!fits_unsigned(v))
          return ReadError{words::invalid_value(words::found_unsigned(v), expected())};
        out = static_cast<I>(v);
        return {};
      }
      default: return ReadError{words::invalid_type(words::found(value), expected())};
    }
  }
  static Status from_text(TextReader& reader, I& out) {
    const int c = reader.peek();
    if (c != '-' && (c < '0' || c > '9')) return reader.invalid_type(expected());
    Number n;
    CORVANTO_RECORDS_TRY(reader.number(n));
    switch (n.kind) {
      case Number::Kind::unsigned_integer:
        if (!fits_unsigned(n.u))
          return reader.error_here(words::invalid_value(words::found_unsigned(n.u), expected()));
        out = static_cast<I>(n.u);
        return {};
      case Number::Kind::signed_integer:
        if (!fits_signed(n.i))
          return reader.error_here(words::invalid_value(words::found_integer(n.i), expected()));
        out = static_cast<I>(n.i);
        return {};
      case Number::Kind::floating: break;
    }
    return reader.error_here(words::invalid_type(words::found_float(n.f), expected()));
  }
  static void to_value(I value, Json& out) { out = value; }
  static void to_text(I value, std::string& out) {
    char digits[24];
    const auto written = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, written.ptr);
  }
};

template <>
struct Codec<double> {
  template <JsonValue J>
  static Status from_value(J& value, double& out) {
    if (value.is_number()) {
      out = value.template get<double>();
      return {};
    }
    return ReadError{words::invalid_type(words::found(value), "f64")};
  }
  static Status from_text(TextReader& reader, double& out) {
    const int c = reader.peek();
    if (c != '-' && (c < '0' || c > '9')) return reader.invalid_type("f64");
    Number n;
    CORVANTO_RECORDS_TRY(reader.number(n));
    out = n.as_double();
    return {};
  }
  static void to_value(double value, Json& out) { out = value; }
  static void to_text(double value, std::string& out) { append_text(out, Json(value)); }
};

// Any JSON value, null included, kept as it is.
template <>
struct Codec<Json> {
  template <JsonValue J>
  static Status from_value(J& value, Json& out) {
    out = detail::taken<J>(value);
    return {};
  }
  static Status from_text(TextReader& reader, Json& out) { return reader.value(out); }
  static void to_value(const Json& value, Json& out) { out = value; }
  static void to_text(const Json& value, std::string& out) { append_text(out, value); }
};

// ---------------------------------------------------------------------------------------------
// Containers

template <Codable V>
struct Codec<std::optional<V>> {
  template <JsonValue J>
  static Status from_value(J& value, std::optional<V>& out) {
    if (value.is_null()) {
      out.reset();
      return {};
    }
    return value_into(value, out.emplace());
  }
  static Status from_text(TextReader& reader, std::optional<V>& out) {
    if (reader.peek() == 'n') {
      reader.bump();
      out.reset();
      return reader.ident("ull");
    }
    return Codec<V>::from_text(reader, out.emplace());
  }
  static void to_value(const std::optional<V>& value, Json& out) {
    if (value)
      Codec<V>::to_value(*value, out);
    else
      out = nullptr;
  }
  static void to_text(const std::optional<V>& value, std::string& out) {
    if (value)
      Codec<V>::to_text(*value, out);
    else
      out += "null";
  }
};

template <Codable V>
struct Codec<std::vector<V>> {
  template <JsonValue J>
  static Status from_value(J& value, std::vector<V>& out) {
    auto* elements = detail::held<Json::array_t>(value);
    if (!elements) return ReadError{words::invalid_type(words::found(value), "a sequence")};
    out.clear();
    out.resize(elements->size());
    for (std::size_t i = 0; i < elements->size(); ++i) {
      if (auto status = value_into((*elements)[i], out[i]); !status) [[unlikely]]
        return std::move(status).under(std::to_string(i));
    }
    return {};
  }
  static Status from_text(TextReader& reader, std::vector<V>& out) {
    if (reader.peek() != '[') return reader.invalid_type("a sequence");
    CORVANTO_RECORDS_TRY(reader.enter());
    reader.bump();
    out.clear();
    bool first = true;
    while (true) {
      bool has = false;
      CORVANTO_RECORDS_TRY(reader.next_element(first, has));
      if (!has) break;
      if (auto status = Codec<V>::from_text(reader, out.emplace_back()); !status) [[unlikely]]
        return std::move(status).under(std::to_string(out.size() - 1));
    }
    CORVANTO_RECORDS_TRY(reader.end_array());
    reader.leave();
    return {};
  }
  static void to_value(const std::vector<V>& value, Json& out) {
    out = Json::value_t::array;
    auto& elements = *out.get_ptr<Json::array_t*>();
    elements.resize(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) Codec<V>::to_value(value[i], elements[i]);
  }
  static void to_text(const std::vector<V>& value, std::string& out) {
    out += '[';
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (i) out += ',';
      Codec<V>::to_text(value[i], out);
    }
    out += ']';
  }
};

// A map keyed by text as a JSON object, in the map's (byte) order, each member written by
// `write(member, out)`.
template <class V, class Write>
void append_object(std::string& out, const std::map<std::string, V>& value, Write&& write) {
  out += '{';
  bool first = true;
  for (const auto& [key, member] : value) {
    if (!first) out += ',';
    first = false;
    append_string(out, key);
    out += ':';
    write(member, out);
  }
  out += '}';
}

// Keyed by text; a key repeated in text keeps its last value.
template <Codable V>
struct Codec<std::map<std::string, V>> {
  template <JsonValue J>
  static Status from_value(J& value, std::map<std::string, V>& out) {
    auto* members = detail::held<Json::object_t>(value);
    if (!members) return ReadError{words::invalid_type(words::found(value), "a map")};
    out.clear();
    for (auto& [key, member] : *members) {
      if (auto status = value_into(member, out[key]); !status) [[unlikely]]
        return std::move(status).under(key);
    }
    return {};
  }
  static Status from_text(TextReader& reader, std::map<std::string, V>& out) {
    if (reader.peek() != '{') return reader.invalid_type("a map");
    CORVANTO_RECORDS_TRY(reader.enter());
    reader.bump();
    out.clear();
    bool first = true;
    std::string key;
    while (true) {
      bool has = false;
      CORVANTO_RECORDS_TRY(reader.next_member(first, has));
      if (!has) break;
      CORVANTO_RECORDS_TRY(reader.string(key));
      CORVANTO_RECORDS_TRY(reader.colon());
      V element{};
      if (auto status = Codec<V>::from_text(reader, element); !status) [[unlikely]]
        return std::move(status).under(key);
      out.insert_or_assign(key, std::move(element));
    }
    CORVANTO_RECORDS_TRY(reader.end_object());
    reader.leave();
    return {};
  }
  static void to_value(const std::map<std::string, V>& value, Json& out) {
    out = Json::value_t::object;
    for (const auto& [key, member] : value) Codec<V>::to_value(member, out[key]);
  }
  static void to_text(const std::map<std::string, V>& value, std::string& out) {
    append_object(out, value, [](const V& member, std::string& text) { Codec<V>::to_text(member, text); });
  }
};

// ---------------------------------------------------------------------------------------------
// Enumerations: snake_case wire values as JSON strings.

template <DescribedEnum E>
constexpr std::string_view wire(E value) {
  return shape_of<E>.names[static_cast<std::size_t>(value)];
}

template <DescribedEnum E>
constexpr std::optional<E> from_wire(std::string_view text) {
  const auto& names = shape_of<E>.names;
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == text) return static_cast<E>(i);
  return std::nullopt;
}

template <DescribedEnum E>
struct Codec<E> {
  static constexpr std::string_view expected_other() {
    return shape_of<E>.tagged_form ? "string or map" : "a string";
  }
  static ReadError unknown(std::string_view text) {
    return ReadError{words::unknown_variant(text, shape_of<E>.names)};
  }
  template <JsonValue J>
  static Status from_value(J& value, E& out) {
    if (const auto* s = value.template get_ptr<const Json::string_t*>()) {
      const auto found = from_wire<E>(*s);
      if (!found) return unknown(*s);
      out = *found;
      return {};
    }
    if (const auto* members = value.template get_ptr<const Json::object_t*>();
        members && shape_of<E>.tagged_form) {
      if (members->size() != 1)
        return ReadError{words::invalid_value("map", "map with a single key")};
      const auto& [key, content] = *members->begin();
      const auto found = from_wire<E>(key);
      if (!found) return unknown(key);
      if (!content.is_null()) return ReadError{words::invalid_type(words::found(content), "unit")};
      out = *found;
      return {};
    }
    return ReadError{words::invalid_type(words::found(value), expected_other())};
  }
  static Status from_text(TextReader& reader, E& out) {
    const int c = reader.peek();
    if (c == '"') {
      reader.bump();
      std::string scratch;
      std::string_view text;
      CORVANTO_RECORDS_TRY(reader.borrowed_string(text, scratch));
      const auto found = from_wire<E>(text);
      if (!found) return reader.error_here(unknown(text).message);
      out = *found;
      return {};
    }
    if (c == '{' && shape_of<E>.tagged_form) {
      CORVANTO_RECORDS_TRY(reader.enter());
      reader.bump();
      if (reader.peek() != '"') return reader.invalid_type("variant identifier");
      reader.bump();
      std::string scratch;
      std::string_view text;
      CORVANTO_RECORDS_TRY(reader.borrowed_string(text, scratch));
      const auto found = from_wire<E>(text);
      if (!found) return reader.error_here(unknown(text).message);
      CORVANTO_RECORDS_TRY(reader.colon());
      if (reader.peek() != 'n') return reader.invalid_type("unit");
      reader.bump();
      CORVANTO_RECORDS_TRY(reader.ident("ull"));
      const int end = reader.peek();
      if (end == -1) return reader.error_here("EOF while parsing an object");
      if (end != '}') return reader.error_here("expected value");
      reader.bump();
      reader.leave();
      out = *found;
      return {};
    }
    if (c == -1) return reader.error_peek("EOF while parsing a value");
    if (!shape_of<E>.tagged_form) return reader.invalid_type("a string");
    return reader.error_peek("expected value");
  }
  static void to_value(E value, Json& out) { out = std::string(wire(value)); }
  static void to_text(E value, std::string& out) { append_string(out, wire(value)); }
};

// ---------------------------------------------------------------------------------------------
// Records

// GCC 12 gives this specialisation and the enumerations' internal linkage (a constrained partial
// specialisation of Codec declared after the first, the whole numbers'): each unit has its own
// copies, which no linker folds and no `extern template` can share. Given external linkage (one
// specialisation picking among three codec templates) the optimised program's code grew by 8 %
// and the sanitizer programs' shrank by under 1 %; compiled once for all units, every member of
// every record cost more compile time than the copies it spared. So they stay local.
template <DescribedRecord T>
struct Codec<T> {
  static constexpr const auto& shape = shape_of<T>;
  static constexpr std::size_t size = std::remove_cvref_t<decltype(shape)>::size;
  using Indices = std::make_index_sequence<size>;

  static std::string expected() { return "struct " + std::string(shape.name); }

  static int find(std::string_view key) {
    for (std::size_t i = 0; i < size; ++i)
      if (shape.keys[i] == key) return static_cast<int>(i);
    return -1;
  }

  template <std::size_t I>
  static constexpr Presence presence() {
    return std::get<I>(shape.fields).presence;
  }
  static constexpr std::array<Presence, size> presences() {
    return [&]<std::size_t... Is>(std::index_sequence<Is...>) {
      return std::array<Presence, size>{presence<Is>()...};
    }(Indices{});
  }
  static constexpr std::array<Presence, size> presence_of = presences();

  // The field indices ordered by their keys' bytes, as a value's object holds them.
  static constexpr std::array<std::size_t, size> key_order = [] {
    std::array<std::size_t, size> indices{};
    for (std::size_t i = 0; i < size; ++i) indices[i] = i;
    std::sort(indices.begin(), indices.end(), [](std::size_t a, std::size_t b) {
      const auto& ka = shape.keys[a];
      const auto& kb = shape.keys[b];
      return std::lexicographical_compare(
          ka.begin(), ka.end(), kb.begin(), kb.end(), [](char x, char y) {
            return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
          });
    });
    return indices;
  }();

  // Field I's key as written text, `,"key":`, made once: the keys are the program's own, and one
  // that needs no escape (every one so far) is appended whole instead of scanned on every write.
  template <std::size_t I>
  static constexpr std::string_view key_of = std::get<I>(shape.fields).key;
  template <std::size_t I>
  static constexpr bool plain_key = [] {
    for (const char c : key_of<I>) {
      const auto u = static_cast<unsigned char>(c);
      if (u < 0x20 || u >= 0x80 || c == '"' || c == '\\') return false;
    }
    return true;
  }();
  template <std::size_t I>
  static constexpr auto key_lead = [] {
    std::array<char, key_of<I>.size() + 4> text{};
    text[0] = ',';
    text[1] = '"';
    for (std::size_t i = 0; i < key_of<I>.size(); ++i) text[2 + i] = key_of<I>[i];
    text[key_of<I>.size() + 2] = '"';
    text[key_of<I>.size() + 3] = ':';
    return text;
  }();
  // The comma (unless first), the key and the colon before field I's value.
  template <std::size_t I>
  static void append_key(std::string& out, bool& first) {
    if constexpr (plain_key<I>) {
      const std::size_t skip = first ? 1 : 0;
      out.append(key_lead<I>.data() + skip, key_lead<I>.size() - skip);
    } else {
      if (!first) out += ',';
      append_string(out, key_of<I>);
      out += ':';
    }
    first = false;
  }

  // Reads field I by its type; the error is placed under the field's key.
  template <std::size_t I, JsonValue J>
  static Status field_from_value(J& value, T& out) {
    constexpr auto& f = std::get<I>(shape.fields);
    using V = typename std::remove_cvref_t<decltype(f)>::value_type;
    if (auto status = value_into<V>(value, f.of(out)); !status) [[unlikely]]
      return std::move(status).under(f.key);
    return {};
  }
  template <std::size_t I>
  static Status field_from_text(TextReader& reader, T& out) {
    constexpr auto& f = std::get<I>(shape.fields);
    using V = typename std::remove_cvref_t<decltype(f)>::value_type;
    if (auto status = Codec<V>::from_text(reader, f.of(out)); !status) [[unlikely]]
      return std::move(status).under(f.key);
    return {};
  }
  template <JsonValue J, std::size_t... Is>
  static Status dispatch_value(std::size_t i, J& value, T& out, std::index_sequence<Is...>) {
    Status status;
    (void)((i == Is ? (status = field_from_value<Is>(value, out), true) : false) || ...);
    return status;
  }
  template <std::size_t... Is>
  static Status dispatch_text(std::size_t i, TextReader& reader, T& out,
                              std::index_sequence<Is...>) {
    Status status;
    (void)((i == Is ? (status = field_from_text<Is>(reader, out), true) : false) || ...);
    return status;
  }

  static Status missing(const std::bitset<size>& seen) {
    for (std::size_t i = 0; i < size; ++i)
      if (!seen[i] && presence_of[i] == Presence::required)
        return ReadError{words::missing_field(shape.keys[i])};
    return {};
  }

  template <JsonValue J>
  static Status from_value(J& value, T& out) {
    if (auto* members = detail::held<Json::object_t>(value)) {
      std::bitset<size> seen;
      for (auto& [key, member] : *members) {
        const int i = find(key);
        if (i < 0) {
          if (shape.unknown_keys == UnknownKeys::refuse)
            return ReadError{words::unknown_field(key, shape.keys)};
          continue;
        }
        seen.set(static_cast<std::size_t>(i));
        CORVANTO_RECORDS_TRY(dispatch_value(static_cast<std::size_t>(i), member, out, Indices{}));
      }
      return missing(seen);
    }
    if (auto* elements = detail::held<Json::array_t>(value)) {
      const std::size_t length = elements->size();
      for (std::size_t i = 0; i < size; ++i) {
        if (i < length) {
          CORVANTO_RECORDS_TRY(dispatch_value(i, (*elements)[i], out, Indices{}));
        } else if (presence_of[i] != Presence::defaulted) {
          return ReadError{words::invalid_length(i, words::struct_with(shape.name, size))};
        }
      }
      if (length > size)
        return ReadError{words::invalid_length(length, "fewer elements in array")};
      return {};
    }
    return ReadError{words::invalid_type(words::found(value), expected())};
  }

  static Status from_text(TextReader& reader, T& out) {
    const int c = reader.peek();
    if (c == '{') {
      CORVANTO_RECORDS_TRY(reader.enter());
      reader.bump();
      std::bitset<size> seen;
      std::set<std::string, std::less<>> unknown_seen;
      bool first = true;
      std::string scratch;
      while (true) {
        bool has = false;
        CORVANTO_RECORDS_TRY(reader.next_member(first, has));
        if (!has) break;
        std::string_view key;
        CORVANTO_RECORDS_TRY(reader.borrowed_string(key, scratch));
        const int i = find(key);
        if (i < 0) {
          if (shape.unknown_keys == UnknownKeys::refuse)
            return reader.error_here(words::unknown_field(key, shape.keys));
          if (reader.refuses_repeats() && !unknown_seen.emplace(key).second) [[unlikely]]
            return reader.error_here(words::duplicate_field(key));
          CORVANTO_RECORDS_TRY(reader.colon());
          CORVANTO_RECORDS_TRY(reader.skip());
          continue;
        }
        const auto index = static_cast<std::size_t>(i);
        if (seen[index]) return reader.error_here(words::duplicate_field(key));
        seen.set(index);
        CORVANTO_RECORDS_TRY(reader.colon());
        CORVANTO_RECORDS_TRY(dispatch_text(index, reader, out, Indices{}));
      }
      reader.bump();  // the closing brace next_member stopped at
      reader.leave();
      if (auto status = missing(seen); !status) return reader.error_here(status.take().message);
      return {};
    }
    if (c == '[') {
      CORVANTO_RECORDS_TRY(reader.enter());
      reader.bump();
      bool first = true;
      for (std::size_t i = 0; i < size; ++i) {
        bool has = false;
        CORVANTO_RECORDS_TRY(reader.next_element(first, has));
        if (has) {
          CORVANTO_RECORDS_TRY(dispatch_text(i, reader, out, Indices{}));
        } else if (presence_of[i] != Presence::defaulted) {
          CORVANTO_RECORDS_TRY(reader.end_array());
          return reader.error_here(words::invalid_length(i, words::struct_with(shape.name, size)));
        }
      }
      CORVANTO_RECORDS_TRY(reader.end_array());
      reader.leave();
      return {};
    }
    return reader.invalid_type(expected());
  }

  template <std::size_t I>
  static bool written(const T& value) {
    constexpr auto& f = std::get<I>(shape.fields);
    if constexpr (f.write == WriteForm::omit_none) {
      return static_cast<bool>(f.of(value));
    } else if constexpr (f.write == WriteForm::omit_default) {
      static const T defaults{};
      return !(f.of(value) == f.of(defaults));
    } else {
      return true;
    }
  }

  template <std::size_t I>
  static void member_to_value(const T& value, Json::object_t& members) {
    constexpr auto& f = std::get<I>(shape.fields);
    using V = typename std::remove_cvref_t<decltype(f)>::value_type;
    if (!written<I>(value)) return;
    const auto at = members.emplace_hint(members.end(), std::piecewise_construct,
                                         std::forward_as_tuple(f.key), std::forward_as_tuple());
    Codec<V>::to_value(f.of(value), at->second);
  }

  // Members go in in key order, each at the end of the tree: none is compared on the way down.
  static void to_value(const T& value, Json& out) {
    out = Json::value_t::object;
    auto& members = *out.get_ptr<Json::object_t*>();
    [&]<std::size_t... Ks>(std::index_sequence<Ks...>) {
      (member_to_value<key_order[Ks]>(value, members), ...);
    }(Indices{});
  }

  static void to_text(const T& value, std::string& out) {
    out += '{';
    bool first = true;
    [&]<std::size_t... Is>(std::index_sequence<Is...>) {
      (
          [&] {
            constexpr auto& f = std::get<Is>(shape.fields);
            using V = typename std::remove_cvref_t<decltype(f)>::value_type;
            if (!written<Is>(value)) return;
            append_key<Is>(out, first);
            Codec<V>::to_text(f.of(value), out);
          }(),
          ...);
    }(Indices{});
    out += '}';
  }
};

// ---------------------------------------------------------------------------------------------
// The operations

// Reads from a parsed value, taking it apart (texts, lists and nested values are moved out).
// Errors carry no position.
template <Codable T>
std::expected<T, ReadError> read(Json&& value) {
  T out{};
  if (auto status = Codec<T>::from_value(value, out); !status) return std::unexpected(status.take());
  return out;
}

// Reads the value in place; it is left as it was.
template <Codable T>
std::expected<T, ReadError> read(const Json& value) {
  T out{};
  if (auto status = value_into(value, out); !status) return std::unexpected(status.take());
  return out;
}

// Whether every key of a T's text, at any depth (free-form values and keys the record does not
// know included), must be given once: true for texts that must mean one thing to every reader,
// such as a command. Otherwise only a record's own keys are.
template <class T>
inline constexpr bool strict_text = false;

// Reads one whole JSON text. Members are taken in text order, a repeated key is refused (at any
// depth for a strict_text type), and every error ends with its position.
template <Codable T>
std::expected<T, ReadError> read_text(std::string_view text) {
  TextReader reader(text, strict_text<T> ? TextReader::Repeats::refuse
                                         : TextReader::Repeats::keep_last);
  T out{};
  if (auto status = Codec<T>::from_text(reader, out); !status) return std::unexpected(status.take());
  if (auto status = reader.finish(); !status) return std::unexpected(status.take());
  return out;
}

template <Codable T>
Json to_json(const T& value) {
  Json out;
  Codec<T>::to_value(value, out);
  return out;
}

// Compact text; a record's keys in declaration order.
template <Codable T>
std::string to_text(const T& value) {
  std::string out;
  Codec<T>::to_text(value, out);
  return out;
}

template <Codable T>
void append_text(std::string& out, const T& value) {
  Codec<T>::to_text(value, out);
}

// One member of an enclosing object being written as text: a comma unless first, the key, a
// colon and the value (a std::optional that is none gives null; leave the call out to omit).
template <Codable T>
void append_member(std::string& out, bool& first, std::string_view key, const T& value) {
  if (!first) out += ',';
  first = false;
  append_string(out, key);
  out += ':';
  Codec<T>::to_text(value, out);
}

}  // namespace corvanto::records
