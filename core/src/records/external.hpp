#pragma once
// Records of delivery-platform orders kept as JSON text in the read tables: the delivery address
// of a platform or own-delivery order, and a platform order's almost-ready request. Readers
// ignore keys they do not know; writers leave absent keys out.
#include <optional>
#include <string>

#include "records/codec.hpp"

namespace corvanto::records {

struct Coordinates {
  double lat = 0;
  double lng = 0;
  bool operator==(const Coordinates&) const = default;
};

constexpr auto describe(Tag<Coordinates>) {
  return record<Coordinates>("ExternalCoordinates", skip_unknown, field("lat", &Coordinates::lat),
                             field("lng", &Coordinates::lng));
}

struct ExternalDeliveryAddress {
  std::optional<std::string> formatted;
  std::optional<std::string> street;
  std::optional<std::string> line2;
  std::optional<std::string> apartment;
  std::optional<std::string> floor;
  std::optional<std::string> entrance;
  std::optional<std::string> building;
  std::optional<std::string> access_code;
  std::optional<std::string> company;
  std::optional<std::string> city;
  std::optional<std::string> postcode;
  std::optional<std::string> country;
  std::optional<Coordinates> coordinates;
  std::optional<std::string> instructions;
  std::optional<bool> no_contact;
  bool operator==(const ExternalDeliveryAddress&) const = default;
};

constexpr auto describe(Tag<ExternalDeliveryAddress>) {
  using R = ExternalDeliveryAddress;
  return record<R>("ExternalDeliveryAddress", skip_unknown,
                   field("formatted", &R::formatted).defaulted().omit_none(),
                   field("street", &R::street).defaulted().omit_none(),
                   field("line2", &R::line2).defaulted().omit_none(),
                   field("apartment", &R::apartment).defaulted().omit_none(),
                   field("floor", &R::floor).defaulted().omit_none(),
                   field("entrance", &R::entrance).defaulted().omit_none(),
                   field("building", &R::building).defaulted().omit_none(),
                   field("accessCode", &R::access_code).defaulted().omit_none(),
                   field("company", &R::company).defaulted().omit_none(),
                   field("city", &R::city).defaulted().omit_none(),
                   field("postcode", &R::postcode).defaulted().omit_none(),
                   field("country", &R::country).defaulted().omit_none(),
                   field("coordinates", &R::coordinates).defaulted().omit_none(),
                   field("instructions", &R::instructions).defaulted().omit_none(),
                   field("noContact", &R::no_contact).defaulted().omit_none());
}

struct ExternalReadySoon {
  std::string request_id;
  std::string requested_by;
  std::string device_id;
  std::optional<std::string> sent_at;
  std::optional<std::string> error;
  bool operator==(const ExternalReadySoon&) const = default;
};

constexpr auto describe(Tag<ExternalReadySoon>) {
  using R = ExternalReadySoon;
  return record<R>("ExternalReadySoon", skip_unknown, field("requestId", &R::request_id),
                   field("requestedBy", &R::requested_by), field("deviceId", &R::device_id),
                   field("sentAt", &R::sent_at).defaulted().omit_none(),
                   field("error", &R::error).defaulted().omit_none());
}

}  // namespace corvanto::records
