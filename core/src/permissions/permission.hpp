#pragma once
// The fixed vocabulary of 57 permissions, permission sets kept in vocabulary order, the legacy
// names older role documents still hold, the shipped bundles and the pseudo-actors.
#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "records/codec.hpp"

namespace corvanto {

class Permission {
 public:
  // The order is part of the format: every list of permissions the system writes follows it.
  enum Value : std::uint8_t {
    OrderWrite, OrderVoid, OrderDiscount, OrderComp, OrderWriteOff, OrderRefund,
    OrderRemoveCharge, OrderVatExempt, RegisterClose, CashMove, CatalogWrite, CatalogCost,
    VenueRead, VenueWrite, HardwareRead, HardwareWrite, SalesRead, SalesWrite, FiscalRead,
    FiscalWrite, BackofficeRead, BackofficeWrite, IntakeRead, IntakeWrite, CamerasRead,
    CamerasWrite, DevicesRead, DevicesWrite, StaffRead, StaffWrite, RolesWrite, ReportsRead,
    InventoryRead, InventoryWrite, PurchasingRead, PurchasingWrite, CostingWrite, SupplyBuy,
    CustomersRead, CustomersWrite, CustomersErase, ReservationsRead, ReservationsWrite,
    PreordersRead, PreordersWrite, PreordersKeep, TimeclockRead, TimeclockWrite, LoyaltyRead,
    LoyaltyEnrol, LoyaltyRedeem, LoyaltyClaim, LoyaltyAdjust, DataExport, DataReset,
    TrainingStart, TerminalWrite,
  };
  static constexpr std::size_t count = 57;

  constexpr Permission(Value v) : value_(v) {}
  // Only so that readers can size a list before filling it.
  constexpr Permission() : value_(OrderWrite) {}
  constexpr operator Value() const { return value_; }
  constexpr std::size_t index() const { return value_; }

  // The dotted name, which is also the JSON form ("order.write").
  std::string_view id() const;

  // Exactly one of the 57 names (case-sensitive, no trimming), else none.
  static std::optional<Permission> from_id(std::string_view name);
  static Permission at(std::size_t index) { return Permission(static_cast<Value>(index)); }

 private:
  Value value_;
};

// All 57 in vocabulary order.
const std::array<Permission, Permission::count>& all_permissions();

// The dotted names in vocabulary order.
inline constexpr std::array<std::string_view, Permission::count> kPermissionIds = {
    "order.write", "order.void", "order.discount", "order.comp", "order.write_off",
    "order.refund", "order.remove_charge", "order.vat_exempt", "register.close", "cash.move",
    "catalog.write", "catalog.cost", "venue.read", "venue.write", "hardware.read",
    "hardware.write", "sales.read", "sales.write", "fiscal.read", "fiscal.write",
    "backoffice.read", "backoffice.write", "intake.read", "intake.write", "cameras.read",
    "cameras.write", "devices.read", "devices.write", "staff.read", "staff.write", "roles.write",
    "reports.read", "inventory.read", "inventory.write", "purchasing.read", "purchasing.write",
    "costing.write", "supply.buy", "customers.read", "customers.write", "customers.erase",
    "reservations.read", "reservations.write", "preorders.read", "preorders.write",
    "preorders.keep", "timeclock.read", "timeclock.write", "loyalty.read", "loyalty.enrol",
    "loyalty.redeem", "loyalty.claim", "loyalty.adjust", "data.export", "data.reset",
    "training.start", "terminal.write",
};

// A typed permission reads strictly: one of the 57 names exactly (or {"<name>": null}); legacy
// names are not accepted here, only where role documents carry names as text.
constexpr auto describe(records::Tag<Permission::Value>) {
  return records::EnumShape<Permission::Value, Permission::count>{kPermissionIds};
}

// A set of permissions; iterating and listing follow the vocabulary order.
class PermissionSet {
 public:
  PermissionSet() = default;
  PermissionSet(std::initializer_list<Permission> members);
  static PermissionSet everything();

  void insert(Permission p) { bits_.set(p.index()); }
  void insert(const PermissionSet& other) { bits_ |= other.bits_; }
  void erase(Permission p) { bits_.reset(p.index()); }
  bool contains(Permission p) const { return bits_.test(p.index()); }
  bool contains_all(const PermissionSet& other) const { return (other.bits_ & ~bits_).none(); }
  std::size_t size() const { return bits_.count(); }
  bool empty() const { return bits_.none(); }
  bool operator==(const PermissionSet&) const = default;

  std::vector<Permission> list() const;
  std::vector<std::string> ids() const;

 private:
  std::bitset<Permission::count> bits_;
};

void to_json(nlohmann::json& j, Permission p);
void to_json(nlohmann::json& j, const PermissionSet& set);

}  // namespace corvanto

template <>
struct corvanto::records::Codec<corvanto::Permission> {
  using Names = Codec<corvanto::Permission::Value>;
  static Status from_value(Json& value, corvanto::Permission& out) {
    corvanto::Permission::Value v{};
    CORVANTO_RECORDS_TRY(Names::from_value(value, v));
    out = v;
    return {};
  }
  static Status from_text(TextReader& reader, corvanto::Permission& out) {
    corvanto::Permission::Value v{};
    CORVANTO_RECORDS_TRY(Names::from_text(reader, v));
    out = v;
    return {};
  }
  static void to_value(corvanto::Permission value, Json& out) { Names::to_value(value, out); }
  static void to_text(corvanto::Permission value, std::string& out) { Names::to_text(value, out); }
};

namespace corvanto {
namespace permissions {

// A current name gives that one permission; a legacy name its fixed expansion; else none.
std::optional<std::vector<Permission>> expand_permission(std::string_view name);

// "standard"/"service" (the standard five) and "full"/"manager" (all 57); else none.
std::optional<PermissionSet> bundle(std::string_view name);

// The set of "standard": the fallback wherever a bundle name is unknown.
PermissionSet standard_set();

// The set with every read permission implied by a held write permission added.
PermissionSet close_reads(const PermissionSet& set);

// The fixed set of a pseudo-actor ("system", "kiosk", "kds", "intake-bridge"); none for any other id.
std::optional<PermissionSet> system_actor(std::string_view actor_id);

// One shipped bundle as the roles editor receives it: {"bundle", "grants"} in that order.
struct BundleGrants {
  std::string bundle;
  std::vector<std::string> grants;
  bool operator==(const BundleGrants&) const = default;
};
nlohmann::ordered_json to_json(const BundleGrants& b);

// "standard" then "full", each with its implied reads, in vocabulary order.
std::vector<BundleGrants> shipped_bundles();

}  // namespace permissions
}  // namespace corvanto
