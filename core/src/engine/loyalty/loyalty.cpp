#include "engine/loyalty/loyalty.hpp"

namespace corvanto::engine::loyalty {

Result<std::vector<records::EventDraft>> earn_at_close(SQLite::Database&, std::string_view,
                                                       std::string_view) {
  return {};
}

Result<std::vector<records::EventDraft>> reverse_for_refund(SQLite::Database&, std::string_view,
                                                            std::int64_t, std::string_view) {
  return {};
}

}  // namespace corvanto::engine::loyalty
