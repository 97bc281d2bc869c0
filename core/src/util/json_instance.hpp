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
