#pragma once
// The master's register of every guest it has erased, kept in "erasures.json" beside the venue
// database. Restoring an older backup brings erased guests back into the database; the register
// outlives it so that the master erases them again at its next start.
//
// Only ids, times and origins are written, never a personal detail.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "records/codec.hpp"
#include "records/register_file.hpp"
#include "records/customers.hpp"

namespace corvanto::erasure {

inline constexpr std::string_view kRegisterFile = "erasures.json";

// One erased guest, when (the erasing event's createdAt) and where the erasure started.
struct RegisterEntry {
  std::string customer_id;
  std::string erased_at;
  records::ErasureOrigin origin = records::ErasureOrigin::local;
  bool operator==(const RegisterEntry&) const = default;
};

constexpr auto describe(records::Tag<RegisterEntry>) {
  using namespace records;
  using E = RegisterEntry;
  return record<E>("RegisterEntry", skip_unknown, field("customerId", &E::customer_id),
                   field("erasedAt", &E::erased_at), field("origin", &E::origin));
}

// Which guests are listed, where: one entry a guest.
struct ErasureRegister {
  using Entry = RegisterEntry;
  static constexpr std::string_view file_name = kRegisterFile;
  static constexpr std::string_view log_target = "corvanto_pos_core::erasure";
  static constexpr std::string_view what = "the erasure register";
  static constexpr std::string_view entries_key = "erasures";
  static bool same(const Entry& a, const Entry& b) { return a.customer_id == b.customer_id; }
};
using Register = records::Register<ErasureRegister>;

}  // namespace corvanto::erasure
