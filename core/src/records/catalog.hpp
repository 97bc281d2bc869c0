#pragma once
// The payload of "catalog.updated": which brand's menu changed, and its new tag.
#include <string>

#include "records/codec.hpp"

namespace corvanto::records {

struct CatalogUpdatedPayload {
  std::string brand;
  std::string etag;
  bool operator==(const CatalogUpdatedPayload&) const = default;
};

constexpr auto describe(Tag<CatalogUpdatedPayload>) {
  using P = CatalogUpdatedPayload;
  return record<P>("CatalogUpdatedPayload", skip_unknown, field("brand", &P::brand),
                   field("etag", &P::etag));
}

}  // namespace corvanto::records
