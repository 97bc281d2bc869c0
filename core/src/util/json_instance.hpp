#pragma once
// The JSON value type's members are compiled once, in json_instance.cpp, instead of in every
// translation unit that touches a JSON value: in the unoptimised sanitizer build each unit
// otherwise emitted its own copies of the hundreds of members it used (about a seventh of a
// JSON-heavy unit's compile time). Member templates (get<T>, value<T>, ...) are still made where
// they are used. Included through the precompiled header; a unit without it makes its own copies,
// which the linker folds as before.
#include <nlohmann/json.hpp>

extern template class nlohmann::basic_json<>;
extern template class nlohmann::basic_json<nlohmann::ordered_map>;

// Its writer and its readers of text are class templates of their own, with their members defined
// in the class: instantiated where used, and emitted in every unit whose inlined dump() or parse()
// calls them (a serializer in most units at -Og). These are the readers our calls make: from a
// std::string, and from a pointer range (a string_view, a C string).
namespace corvanto::util::json_detail {
namespace d = nlohmann::detail;
using text_iterator = std::string::const_iterator;
using from_string = d::iterator_input_adapter<text_iterator>;
using from_chars = d::iterator_input_adapter<const char*>;
}  // namespace corvanto::util::json_detail

extern template class nlohmann::detail::serializer<nlohmann::json>;
extern template class nlohmann::detail::serializer<nlohmann::ordered_json>;
extern template class nlohmann::detail::lexer<nlohmann::json, corvanto::util::json_detail::from_string>;
extern template class nlohmann::detail::lexer<nlohmann::json, corvanto::util::json_detail::from_chars>;
extern template class nlohmann::detail::lexer<nlohmann::ordered_json, corvanto::util::json_detail::from_string>;
extern template class nlohmann::detail::parser<nlohmann::json, corvanto::util::json_detail::from_string>;
extern template class nlohmann::detail::parser<nlohmann::json, corvanto::util::json_detail::from_chars>;
extern template class nlohmann::detail::parser<nlohmann::ordered_json, corvanto::util::json_detail::from_string>;
extern template class nlohmann::detail::json_sax_dom_parser<nlohmann::json>;
extern template class nlohmann::detail::json_sax_dom_callback_parser<nlohmann::json>;
extern template class nlohmann::detail::json_sax_dom_parser<nlohmann::ordered_json>;
extern template class nlohmann::detail::json_sax_dom_callback_parser<nlohmann::ordered_json>;
