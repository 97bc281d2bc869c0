/*
 * Builds the text the outbox looks up to recognise a repeated request.
 */
#include "engine/email/key.hpp"

#include <fmt/format.h>

#include "util/utf8.hpp"

namespace corvanto::engine::email {

std::string idempotency_key(std::string_view kind, const std::optional<std::string>& subject_id,
                            std::string_view variant, std::string_view recipient) {
  return fmt::format("{}:{}:{}:{}", kind, subject_id ? std::string_view(*subject_id) : std::string_view(),
                     variant, util::utf8::lower(util::utf8::trim(recipient)));
}

}  // namespace corvanto::engine::email
