#pragma once
// A running venue whose tables a test fills row by row, and the bundles it reads back as text.
#include <future>
#include <map>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/engine.hpp"
#include "records/json_text.hpp"
#include "support/rows.hpp"
#include "support/venue.hpp"

namespace corvanto::reference_tests {

using records::Json;
// Parsed keeping the order the text wrote its members in.
using Ordered = nlohmann::ordered_json;

struct Body {
  std::string text;
  int pieces = 0;
};

class BundleVenue : public ::testing::Test {
 protected:
  // Foreign keys are not checked, so one table can be filled alone.
  BundleVenue() {
    venue.start_engine();
    venue.exec("PRAGMA foreign_keys = OFF");
  }

  engine::Engine& engine() { return venue.engine(); }

  // A row whose NOT NULL columns without a default are filled by their declared type, then the
  // given cells.
  void put(const std::string& table, const std::map<std::string, std::string>& cells = {}) {
    venue.with_conn([&](SQLite::Database& conn) {
      std::map<std::string, std::string> values;
      for (auto& column : support::rows(
               conn, "SELECT name, type, \"notnull\", dflt_value FROM pragma_table_info('" + table + "')")) {
        if (column[2] != "1" || column[3] != "NULL") continue;
        const std::string& type = column[1];
        values[column[0]] = type.find("INT") != std::string::npos    ? "1"
                            : type.find("REAL") != std::string::npos ? "1.5"
                                                                     : "'" + column[0] + "-" + std::to_string(++serial_) + "'";
      }
      for (auto& [name, value] : cells) values[name] = value;
      std::string names, list;
      for (auto& [name, value] : values) {
        names += (names.empty() ? "" : ", ") + name;
        list += (list.empty() ? "" : ", ") + value;
      }
      conn.exec("INSERT INTO " + table + " (" + names + ") VALUES (" + list + ")");
    });
  }

  Body snapshot_for(std::string_view role) {
    Body body;
    auto streamed = engine().copies().snapshot_for(role, [&](std::string_view piece) {
      body.text += piece;
      ++body.pieces;
      return true;
    });
    EXPECT_TRUE(streamed) << streamed.error().display();
    if (streamed) {
      EXPECT_EQ(*streamed, engine::reference::Streamed::whole);
    }
    return body;
  }

  Body reference_for(std::string_view role, std::optional<std::string> digest = std::nullopt) {
    Body body;
    auto streamed = engine().copies().reference_for_unless_images(role, digest, [&](std::string_view piece) {
      body.text += piece;
      ++body.pieces;
      return true;
    });
    EXPECT_TRUE(streamed) << streamed.error().display();
    return body;
  }

  support::Venue venue;

 private:
  int serial_ = 0;
};

}  // namespace corvanto::reference_tests
