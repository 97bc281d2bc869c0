// The discovery test's hands inside its network namespace: announces a master until its input
// ends, or browses and prints what it found, as JSON on one line.
//   corvanto_discovery_probe advertise VENUE DEVICE_ID EPOCH PORT VERSION
//   corvanto_discovery_probe browse MILLISECONDS
//   corvanto_discovery_probe addresses
#include <cstdio>
#include <iostream>
#include <string>

#include <fmt/format.h>

#include "discovery/discovery.hpp"
#include "records/json_text.hpp"

using namespace corvanto;

namespace {

int refuse(const std::string& text) {
  std::string line = R"({"error":)";
  records::append_string(line, text);
  fmt::print("{}}}\n", line);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  if (what == "advertise" && argc == 7) {
    auto responder = app::discovery::advertise(argv[2], argv[3], std::stoll(argv[4]),
                                               static_cast<std::uint16_t>(std::stoul(argv[5])), argv[6]);
    if (!responder) return refuse(responder.error());
    std::string line = R"({"advertised":)";
    records::append_string(line, responder->instance_name());
    fmt::print("{}}}\n", line);
    std::fflush(stdout);
    std::string ignored;
    while (std::getline(std::cin, ignored)) {
    }
    responder->shutdown();
    return 0;
  }
  if (what == "browse" && argc == 3) {
    auto found = app::discovery::discover(std::stoull(argv[2]));
    if (!found) return refuse(found.error());
    fmt::print("{}\n", records::to_text(*found));
    return 0;
  }
  if (what == "addresses" && argc == 2) {
    fmt::print("{}\n", records::to_text(app::discovery::local_addresses()));
    return 0;
  }
  fmt::print(stderr, "usage: corvanto_discovery_probe advertise|browse|addresses ...\n");
  return 2;
}
