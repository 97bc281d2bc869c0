#pragma once
// What staff are told when a platform changes or ends an order in a way the books cannot follow
// by themselves. The text is kept on the platform order's row (its `staffNotice`) and travels
// with the event to every window.
#include <string>

#include <SQLiteCpp/Database.h>

#include "engine/error.hpp"

namespace corvanto::engine::external {

// How a notice names the order: the platform as stored and the local order's number (else the
// platform's display code, else its id).
struct NoticeNames {
  std::string platform;
  std::string number;
};
Result<NoticeNames> notice_names(SQLite::Database& conn, const std::string& external_order_id);

}  // namespace corvanto::engine::external
