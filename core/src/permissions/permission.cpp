/*
 * Turns permissions into names and back, and holds the fixed tables that decide what a name, a
 * bundle or a pseudo-actor grants. A permission's enum value serves as its index into
 * kPermissionIds and as its bit in a PermissionSet, so those orders must agree. Role names pass
 * through expand_permission or bundle, and close_reads then adds the reads that go with held
 * writes.
 */
#include "permissions/permission.hpp"

#include <utility>


namespace corvanto {
namespace {


using P = Permission;

struct Legacy {
  std::string_view name;
  std::vector<Permission> expansion;
};

// Built on first use and shared afterwards. An expansion keeps the order written here:
// "data.destructive" gives data.reset before data.export, although the vocabulary has them the
// other way round. Putting them into a PermissionSet restores vocabulary order.
const std::vector<Legacy>& legacy_names() {
  static const std::vector<Legacy> table = {
      {"reports.view", {P::ReportsRead}},
      {"cameras.view", {P::CamerasRead}},
      {"settings.device", {P::TerminalWrite}},
      {"staff.manage", {P::StaffWrite}},
      {"permissions.manage", {P::RolesWrite}},
      {"device.manage", {P::DevicesWrite}},
      {"settings.venue", {P::VenueWrite, P::CatalogWrite, P::HardwareWrite, P::SalesWrite}},
      {"settings.connections", {P::BackofficeWrite, P::IntakeWrite, P::FiscalWrite, P::CamerasWrite}},
      {"data.destructive", {P::DataReset, P::DataExport}},
  };
  return table;
}

// Held write permission → the read permission it implies.
constexpr std::pair<P::Value, P::Value> kImpliedReads[] = {
    {P::VenueWrite, P::VenueRead},
    {P::HardwareWrite, P::HardwareRead},
    {P::SalesWrite, P::SalesRead},
    {P::FiscalWrite, P::FiscalRead},
    {P::BackofficeWrite, P::BackofficeRead},
    {P::IntakeWrite, P::IntakeRead},
    {P::CamerasWrite, P::CamerasRead},
    {P::DevicesWrite, P::DevicesRead},
    {P::StaffWrite, P::StaffRead},
    {P::InventoryWrite, P::InventoryRead},
    {P::PurchasingWrite, P::PurchasingRead},
    {P::CostingWrite, P::CatalogCost},
    {P::CustomersWrite, P::CustomersRead},
    {P::CustomersErase, P::CustomersRead},
    {P::ReservationsWrite, P::ReservationsRead},
    {P::PreordersWrite, P::PreordersRead},
    {P::PreordersKeep, P::PreordersRead},
    {P::TimeclockWrite, P::TimeclockRead},
    {P::LoyaltyEnrol, P::LoyaltyRead},
    {P::LoyaltyRedeem, P::LoyaltyRead},
    {P::LoyaltyClaim, P::LoyaltyRead},
    {P::LoyaltyAdjust, P::LoyaltyRead},
};

}  // namespace

// Relies on the enumerators and kPermissionIds having the same order: OrderVoid is 1 and entry 1
// is "order.void". An entry inserted in only one of the two lists would shift the names of all
// permissions after it.
std::string_view Permission::id() const { return kPermissionIds[value_]; }

std::optional<Permission> Permission::from_id(std::string_view name) {
  for (std::size_t i = 0; i < kPermissionIds.size(); ++i)
    if (kPermissionIds[i] == name) return at(i);
  return std::nullopt;
}

// Expands the indices 0 to count - 1 into at(0), at(1) and so on, so the array follows the enum
// with no second list to maintain.
const std::array<Permission, Permission::count>& all_permissions() {
  static const auto all = []<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<Permission, Permission::count>{Permission::at(I)...};
  }(std::make_index_sequence<Permission::count>{});
  return all;
}

PermissionSet::PermissionSet(std::initializer_list<Permission> members) {
  for (Permission p : members) insert(p);
}

PermissionSet PermissionSet::everything() {
  PermissionSet s;
  // Sets every bit up to Permission::count, so a permission added to the vocabulary automatically
  // joins "full", "manager" and "system".
  s.bits_.set();
  return s;
}

std::vector<Permission> PermissionSet::list() const {
  std::vector<Permission> out;
  // Walking the bits upwards gives vocabulary order whatever the insertion order: a set built from
  // TerminalWrite and then OrderWrite lists order.write first.
  for (std::size_t i = 0; i < Permission::count; ++i)
    if (bits_.test(i)) out.push_back(Permission::at(i));
  return out;
}

std::vector<std::string> PermissionSet::ids() const {
  std::vector<std::string> out;
  for (Permission p : list()) out.emplace_back(p.id());
  return out;
}

void to_json(nlohmann::json& j, Permission p) { j = std::string(p.id()); }
// An empty set becomes an empty array, not null.
void to_json(nlohmann::json& j, const PermissionSet& set) { j = set.ids(); }

namespace permissions {

std::optional<std::vector<Permission>> expand_permission(std::string_view name) {
  // No current name is also a legacy name, so the order of the two lookups never decides.
  if (auto p = Permission::from_id(name)) return std::vector<Permission>{*p};
  for (const Legacy& legacy : legacy_names())
    if (legacy.name == name) return legacy.expansion;
  // An unknown name gives none, not an empty list, so callers can tell it from a name that grants
  // something.
  return std::nullopt;
}

// None of these five is a key in kImpliedReads, so close_reads leaves this set unchanged. Adding a
// write permission that has an implied read would make the two differ.
PermissionSet standard_set() {
  return {P::OrderWrite, P::RegisterClose, P::CashMove, P::CamerasRead, P::TerminalWrite};
}

std::optional<PermissionSet> bundle(std::string_view name) {
  if (name == "standard" || name == "service") return standard_set();
  if (name == "full" || name == "manager") return PermissionSet::everything();
  return std::nullopt;
}

PermissionSet close_reads(const PermissionSet& set) {
  // One pass suffices: no implied read implies anything further.
  PermissionSet out = set;
  // Tests the original set while inserting into the copy, so table order has no effect. For
  // example, {CustomersErase} becomes {CustomersRead, CustomersErase}; a permission without an
  // entry, such as CatalogWrite, adds nothing.
  for (auto [held, implied] : kImpliedReads)
    if (set.contains(held)) out.insert(implied);
  return out;
}

// Ids match exactly, including case. None means the id is not a pseudo-actor, and of_staff then
// looks for a staff row.
std::optional<PermissionSet> system_actor(std::string_view actor_id) {
  if (actor_id == "system") return PermissionSet::everything();
  if (actor_id == "kiosk") return PermissionSet{P::OrderWrite, P::OrderVoid};
  if (actor_id == "kds" || actor_id == "intake-bridge") return PermissionSet{P::OrderWrite};
  return std::nullopt;
}

nlohmann::ordered_json to_json(const BundleGrants& b) {
  nlohmann::ordered_json j;
  j["bundle"] = b.bundle;
  j["grants"] = b.grants;
  return j;
}

std::vector<BundleGrants> shipped_bundles() {
  std::vector<BundleGrants> out;
  // The result of bundle is dereferenced unchecked, so each name listed here must be one that
  // bundle knows.
  for (std::string_view name : {"standard", "full"})
    out.push_back({std::string(name), close_reads(*bundle(name)).ids()});
  return out;
}

}  // namespace permissions
}  // namespace corvanto
