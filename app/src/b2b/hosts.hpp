#pragma once
// The revenue service's own hosts: the only places the documents' relay reaches, over https, on
// every hop of a redirect.
#include <array>
#include <string>
#include <string_view>

namespace corvanto::app::b2b {

// The waybill service, the invoice service, the JSON interface, the main web site (which serves
// the tax-privileges registry) with its bare name, and the account's e-services.
inline constexpr std::array<std::string_view, 6> kRevenueServiceHosts = {
    "services.rs.ge", "www.revenue.mof.ge", "eapi.rs.ge", "www.rs.ge", "rs.ge", "eservices.rs.ge"};

// An absolute https address whose host, lower-cased and in its ASCII form, is one of the six; the
// port, user, path, query and fragment are not looked at.
bool host_allowed(std::string_view url);

// "refused: <url> is not a Revenue Service host", the address as the caller wrote it.
std::string refusal(std::string_view url);

}  // namespace corvanto::app::b2b
