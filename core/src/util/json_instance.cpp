/*
 * Compiles the JSON templates that the header declares extern, giving the linker one body for
 * units that include it.
 */
#include "util/json_instance.hpp"

template class nlohmann::basic_json<>;
template class nlohmann::basic_json<nlohmann::ordered_map>;

// A line dropped here while its extern declaration stays can leave other units with undefined
// references.
template class nlohmann::detail::serializer<nlohmann::json>;
template class nlohmann::detail::serializer<nlohmann::ordered_json>;
template class nlohmann::detail::lexer<nlohmann::json, corvanto::util::json_detail::from_string>;
template class nlohmann::detail::lexer<nlohmann::json, corvanto::util::json_detail::from_chars>;
// Ordered JSON has no from_chars reader in either list, so a unit parsing it from a pointer range
// instantiates its own.
template class nlohmann::detail::lexer<nlohmann::ordered_json, corvanto::util::json_detail::from_string>;
template class nlohmann::detail::parser<nlohmann::json, corvanto::util::json_detail::from_string>;
template class nlohmann::detail::parser<nlohmann::json, corvanto::util::json_detail::from_chars>;
template class nlohmann::detail::parser<nlohmann::ordered_json, corvanto::util::json_detail::from_string>;
template class nlohmann::detail::json_sax_dom_parser<nlohmann::json>;
template class nlohmann::detail::json_sax_dom_callback_parser<nlohmann::json>;
template class nlohmann::detail::json_sax_dom_parser<nlohmann::ordered_json>;
template class nlohmann::detail::json_sax_dom_callback_parser<nlohmann::ordered_json>;
