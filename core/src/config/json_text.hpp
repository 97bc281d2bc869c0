#pragma once
// Stored text to a JSON value, strictly: a member given twice is refused, except inside the
// objects named `maps` (members whose value is a map keep the later of two equal keys).
#include <expected>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace corvanto::config {

std::expected<nlohmann::json, std::string> parse_json(
    std::string_view text, std::initializer_list<std::string_view> maps = {});

// Any JSON value; a member given twice keeps its later value.
std::expected<nlohmann::json, std::string> parse_json_value(std::string_view text);

}  // namespace corvanto::config
