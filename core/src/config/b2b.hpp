#pragma once
// The revenue-service documents' own settings: the waybill sheet's defaults, read leniently (a
// member that cannot be used keeps its default) for the pages, which ask for them through the
// settings read rather than parsing the stored text themselves.
#include <cstdint>
#include <string>
#include <string_view>

#include "records/codec.hpp"

namespace corvanto::config {

// "b2b.waybillDefaults": the waybill type (1 to 6), the transport kind (1 to 3) and the address the
// goods leave from, which the sheets propose.
struct B2bWaybillDefaults {
  std::int64_t waybill_type = 3;
  std::int64_t trans_id = 3;
  std::string start_address;
  bool operator==(const B2bWaybillDefaults&) const = default;
};
constexpr auto describe(records::Tag<B2bWaybillDefaults>) {
  using namespace records;
  using T = B2bWaybillDefaults;
  return record<T>("B2bWaybillDefaults", skip_unknown, field("waybillType", &T::waybill_type).defaulted(),
                   field("transId", &T::trans_id).defaulted(), field("startAddress", &T::start_address).defaulted());
}

B2bWaybillDefaults parse_b2b_waybill_defaults(std::string_view text);

}  // namespace corvanto::config
