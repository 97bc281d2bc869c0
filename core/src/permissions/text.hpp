#pragma once
// Text from the screens as the staff checks compare it: trimmed of Unicode white space at both
// ends, and labels compared in their Unicode case-folded form, by the shared text rules.
#include "util/utf8.hpp"

namespace corvanto::permissions {

using util::utf8::fold_case;
using util::utf8::trim;

}  // namespace corvanto::permissions
