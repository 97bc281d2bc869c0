#pragma once
// Payload intake: the two walks every command payload passes before it is decoded (texts at most
// 4000 characters; amounts whole and below 2^53 in magnitude) and the decoding itself, each
// refused with "INVARIANT".
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "records/codec.hpp"
#include "records/command.hpp"
#include "records/rejection.hpp"
#include "util/money.hpp"

namespace corvanto::records {

inline constexpr std::size_t text_limit = 4000;
inline constexpr std::int64_t money_bound = util::money::bound;  // magnitude refused from here

// A member name that holds money or a quantity: ends in "Minor" or "Milli", or in "_minor" or
// "_milli"; exact and case-sensitive.
bool is_money_name(std::string_view name);

// The text walk: depth first, object members in byte order of their names. The path of the
// first string longer than `limit` characters: the name of the member holding it directly, or
// "value" when it is the value itself or an array element.
std::optional<std::string> longest_string_over(const Json& value, std::size_t limit);

// The money walk: numbers are judged only under a money name; one is refused when it is not an
// integer as written (fraction, exponent, or -0: the parsed value is floating point) or its
// magnitude reaches 2^53. The path as in the text walk. `money` says whether `value` itself
// stands under a money name.
std::optional<std::string> amount_out_of_bounds(const Json& value, bool money);

// "<label>: `<path>` is over 4000 characters" when the text walk finds a string.
std::expected<void, Rejection> require_text_caps(std::string_view label, const Json& value);

// The intake's messages.
std::string over_text_limit(std::string_view kind, std::string_view path);
std::string not_money(std::string_view kind, std::string_view path);
std::string invalid_payload(std::string_view kind, const ReadError& error);

// The three intake steps in order: the text walk, the money walk, then decoding a copy of the
// payload. The command is left as it was. The first failing step decides.
// The text walk and the money walk as one pass over the payload, refused as the first of them
// that fails would refuse it.
std::expected<void, Rejection> check_intake_walks(std::string_view kind, const Json& payload);

template <Codable T>
std::expected<T, Rejection> decode_payload(std::string_view kind, const Json& payload) {
  if (auto walked = check_intake_walks(kind, payload); !walked)
    return std::unexpected(std::move(walked).error());
  auto decoded = read<T>(payload);
  if (!decoded)
    return std::unexpected(
        Rejection::make(RejectionCode::Invariant, invalid_payload(kind, decoded.error())));
  return std::move(*decoded);
}

template <Codable T>
std::expected<T, Rejection> decode_payload(const Command& command) {
  return decode_payload<T>(command.type, command.payload);
}

}  // namespace corvanto::records
