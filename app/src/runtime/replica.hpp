#pragma once
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "records/codec.hpp"
#include "runtime/master.hpp"
#include "runtime/profile.hpp"

namespace corvanto::app::runtime {

// What a replica knows of its master from the master's greeting: the master's version (none when
// it gave none), whether that version is older than this device's, and the command kinds it takes.
struct MasterInfo {
  std::optional<std::string> version;
  bool older_than_this = false;
  std::vector<std::string> commands;
};

constexpr auto describe(records::Tag<MasterInfo>) {
  using namespace records;
  using M = MasterInfo;
  return record<M>("MasterInfo", skip_unknown, field("version", &M::version),
                   field("olderThanThis", &M::older_than_this), field("commands", &M::commands));
}

// A replica needs its master's address, its token and its id, checked in that order; with all
// three this build still refuses, having no LAN client to follow a master with.
std::expected<Runtime, std::string> start_replica(const DeviceProfile& profile);

}  // namespace corvanto::app::runtime
