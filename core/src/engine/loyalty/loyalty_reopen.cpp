#include "engine/loyalty/loyalty_reopen.hpp"

namespace corvanto::engine::loyalty {

Result<std::vector<records::EventDraft>> reverse_for_reopen(SQLite::Database&, std::string_view) {
  return std::vector<records::EventDraft>{};
}

}  // namespace corvanto::engine::loyalty
