#pragma once
// A second person's consent, carried as the optional member `approval` of a guarded command's
// payload (absent or null: no approval was given). A key it does not know is refused, so a
// misspelt proof never passes as an approval without one.
#include <string>

#include "records/codec.hpp"

namespace corvanto::records {

struct Approval {
  std::string staff_id;
  std::string pin_proof;

  bool operator==(const Approval&) const = default;
};

constexpr auto describe(Tag<Approval>) {
  return record<Approval>("Approval", refuse_unknown,
                          field("staffId", &Approval::staff_id),
                          field("pinProof", &Approval::pin_proof));
}

}  // namespace corvanto::records
