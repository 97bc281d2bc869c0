#pragma once
// The column list: every column that some earlier layout lacked, in the order it is appended.
// Part of the file format: a database opened by this program holds every one of these columns
// on every listed table that exists.
#include <span>
#include <string_view>

namespace corvanto::db {

struct ColumnEntry {
  std::string_view table;
  std::string_view column;
  std::string_view declaration;
};

std::span<const ColumnEntry> column_list();

}  // namespace corvanto::db
