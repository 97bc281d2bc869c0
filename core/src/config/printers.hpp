#pragma once
// The venue's printers ("printers"), as the print commands reach them: a printer is named by its
// id, and only what a hardware.write holder saved here is ever a place to send bytes to.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "config/store.hpp"
#include "records/codec.hpp"

namespace corvanto::config {

struct Printer {
  std::string id;
  std::string name;
  std::string transport;  // "network", "usb", "local" or "document"
  std::optional<std::string> address;
  std::optional<std::uint16_t> port;
  std::optional<std::uint16_t> vendor_id;
  std::optional<std::uint16_t> product_id;
  bool operator==(const Printer&) const = default;
};

constexpr auto describe(records::Tag<Printer>) {
  using namespace records;
  using R = Printer;
  return record<R>("Printer", skip_unknown, field("id", &R::id), field("name", &R::name).defaulted(),
                   field("transport", &R::transport), field("address", &R::address), field("port", &R::port),
                   field("vendorId", &R::vendor_id), field("productId", &R::product_id));
}

// Every saved printer; none when the setting is absent or does not read.
Read<std::vector<Printer>> printers(SQLite::Database& db);
// The saved printer of this id, none when there is none.
Read<std::optional<Printer>> printer(SQLite::Database& db, std::string_view id);

}  // namespace corvanto::config
