#pragma once
// Every start of a role opens its database here: a copy is taken first when another program
// version used the file last, then the file is opened (and migrated), and the running version and
// the creation date are recorded.
#include <filesystem>
#include <string_view>

#include "db/db.hpp"

namespace corvanto::app::runtime {

// `version` is the running program's (semantic-version text); `now` the instant to stamp, RFC
// 3339 UTC with whole seconds. Only the open itself can fail; the copy and the stamps are logged.
db::Result<db::Connection> open_tracked(const std::filesystem::path& data_dir,
                                        const std::filesystem::path& file, std::string_view version,
                                        std::string_view now);

}  // namespace corvanto::app::runtime
