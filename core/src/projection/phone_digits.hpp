#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace corvanto::projection {

// The ASCII digits 0-9 of a phone number in their order ("+995 (32) 2-11" gives "99532211"), or
// nothing when there is no phone or it holds no digit. Customers are found by these digits
// whatever way the phone was written.
std::optional<std::string> phone_digits(std::optional<std::string_view> phone);

}  // namespace corvanto::projection
