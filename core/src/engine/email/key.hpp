#pragma once
// What makes two requests for a mail the same mail.
#include <optional>
#include <string>
#include <string_view>

namespace corvanto::engine::email {

// kind, subject id (empty when none), variant and the recipient trimmed and lower-cased, joined
// by ":" with nothing escaped: the address's case and blanks never make a second mail.
std::string idempotency_key(std::string_view kind, const std::optional<std::string>& subject_id,
                            std::string_view variant, std::string_view recipient);

}  // namespace corvanto::engine::email
