#include "config/text.hpp"

namespace corvanto::config {

bool switch_text_on(std::string_view text) { return trim(text) == "true"; }

bool module_text_on(std::string_view text) { return text == "true"; }

}  // namespace corvanto::config
