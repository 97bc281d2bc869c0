// This machine's network facts and the network diagnosis through the real dispatcher: interface
// kinds, the address list's filter and order, the route look-up on loopback, the Wi-Fi name from a
// fake nmcli first on PATH, and the diagnosis before set-up and with a master that refuses.
#include <stdlib.h>

#include <fstream>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <gtest/gtest.h>

#include "app_state.hpp"
#include "app_test_support.hpp"
#include "command_handlers.hpp"
#include "dispatcher.hpp"
#include "network_facts/network_facts.hpp"
#include "runtime/profile.hpp"

namespace network_facts_test {

namespace app = corvanto::app;
namespace facts = corvanto::app::network_facts;
using app::Json;
using facts::NetworkKind;

TEST(NetworkFacts, InterfacesAreKindedByTheFirstRuleThatMatches) {
  // The order of the rules shows in names that fit two of them: "eth-wireless0" is wifi although
  // it starts like a wired card, and "wlan-mobile" is wifi, not mobile. "WLAN0" shows that case
  // does not count, and "lo" fits no rule and stays unknown.
  const std::vector<std::pair<std::string, NetworkKind>> cases = {
      {"wlp2s0", NetworkKind::wifi},     {"wwan0", NetworkKind::mobile},      {"enp3s0", NetworkKind::wired},
      {"wg0", NetworkKind::vpn},         {"tailscale0", NetworkKind::vpn},    {"WLAN0", NetworkKind::wifi},
      {"lo", NetworkKind::unknown},      {"eth-wireless0", NetworkKind::wifi}, {"wlan-mobile", NetworkKind::wifi},
      {"usb-cellular", NetworkKind::mobile}, {"my-ethernet", NetworkKind::wired}, {"ra0", NetworkKind::wifi},
  };
  for (const auto& [name, kind] : cases) EXPECT_EQ(facts::kind_of(name), kind) << name;
}

TEST(NetworkFacts, AddressesAreUsableIpv4OnesSortedAsTextsOnceEach) {
  const std::vector<facts::Listed> listed = {
      {"wlp2s0", true, false, "192.168.1.3"},  {"eth0", true, false, "192.168.1.20"},
      {"enp1s0", true, false, "10.0.0.5"},     {"eth1", true, false, "192.168.1.3"},
      {"lo", true, false, "127.0.0.1"},        {"eth2", true, false, "169.254.3.4"},
      {"eth3", false, false, "172.16.0.9"},    {"docker0", true, false, "172.17.0.1"},
      {"eth0", true, true, "fd00::5"},
  };
  EXPECT_EQ(facts::device_addresses_of(listed),
            (std::vector<facts::DeviceAddress>{{"10.0.0.5", "enp1s0", NetworkKind::wired},
                                               {"192.168.1.20", "eth0", NetworkKind::wired},
                                               {"192.168.1.3", "wlp2s0", NetworkKind::wifi}}));
}

TEST(NetworkFacts, TheRouteAddressIsAskedOfTheSystemForAddressesOnly) {
  // Loopback is its own source address, so these answers do not depend on the network the test
  // machine is on.
  EXPECT_EQ(facts::route_address("127.0.0.1"), "127.0.0.1");
  EXPECT_EQ(facts::route_address("::1"), "::1");
  // A host name gives nothing, even one that the machine could resolve.
  EXPECT_EQ(facts::route_address("localhost"), std::nullopt);
  EXPECT_EQ(facts::route_address(""), std::nullopt);
}

TEST(NetworkFacts, TheActiveNetworkIsTheFirstYesLineUnescaped) {
  // The C++ literal holds one backslash before the colon, as nmcli's terse output escapes a colon
  // inside a value. Without unescaping, the name would come out as `Shop\:1`.
  EXPECT_EQ(facts::active_ssid("no:Cafe\nyes:Shop\\:1\n"), "Shop:1");
  // The doubled backslash in the listing becomes one, while the lone backslash at the end of the
  // line and the carriage return are both gone from the name.
  EXPECT_EQ(facts::active_ssid("yes:A\\\\B\\\r\n"), "A\\B");
  // An active line with an empty name ends the search with no name; the "yes" line after it is not
  // tried.
  EXPECT_EQ(facts::active_ssid("yes:\nyes:Later\n"), std::nullopt);
  EXPECT_EQ(facts::active_ssid("no:Cafe\n"), std::nullopt);
}

// A folder put first on PATH holding an "nmcli" of the test's own.
class FakeNmcli : public ::testing::Test {
 protected:
  // getenv gives null when PATH is unset, and a std::string must not be built from null, hence the
  // empty text in that case.
  FakeNmcli() : old_path_(std::getenv("PATH") ? std::getenv("PATH") : "") {}
  // The environment belongs to the whole process, so without this the tests that run later would
  // look for programs in a folder that is gone.
  ~FakeNmcli() override { ::setenv("PATH", old_path_.c_str(), 1); }
  // May be called again within a test: the script is overwritten, and PATH is built from the saved
  // value each time, so it does not grow.
  void install(const std::string& body) {
    const auto script = dir_.path() / "nmcli";
    // The stream is a temporary, closed at the end of this statement, so the script is complete on
    // disk before anything runs it.
    std::ofstream(script) << "#!/bin/sh\n" << body << "\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    ::setenv("PATH", (dir_.path().string() + ":" + old_path_).c_str(), 1);
  }
  app_test::ScratchDir dir_;
  std::string old_path_;
};

TEST_F(FakeNmcli, TheWifiNameComesFromNmcliOrIsNotAvailableHere) {
  const facts::WifiName none{std::nullopt, "not_available_here"};
  // The script exits with 3 unless it gets exactly these arguments, so a changed nmcli call fails
  // here. The shell's printf turns the two backslashes into one, and the name arrives escaped, as
  // `Shop\:1`.
  install(R"(test "$*" = "-t -f ACTIVE,SSID device wifi list --rescan no" || exit 3; printf 'no:Cafe\nyes:Shop\\:1\n')");
  EXPECT_EQ(facts::wifi_name(), (facts::WifiName{"Shop:1", std::nullopt}));
  // A listing that works but has no active line is "no_wifi", a different reason from a listing
  // that cannot be had.
  install("printf 'no:Cafe\\n'");
  EXPECT_EQ(facts::wifi_name(), (facts::WifiName{std::nullopt, "no_wifi"}));
  // The exit status counts before the text: a usable line from a run that failed is not taken.
  install("echo yes:Shop; exit 1");
  EXPECT_EQ(facts::wifi_name(), none);
  // A listing that hangs is given up on after a second and killed.
  install("sleep 2; echo yes:Late");
  EXPECT_EQ(facts::wifi_name(), none);
  ::setenv("PATH", dir_.path().string().c_str(), 1);
  // PATH now holds the scratch folder alone, so with the script removed a real nmcli on the
  // machine cannot be found either.
  std::filesystem::remove(dir_.path() / "nmcli");
  EXPECT_EQ(facts::wifi_name(), none);
}

std::uint16_t closed_port() {
  // Port 0 lets the system pick a free port. The acceptor closes as the function returns, so a
  // connection to that port is then refused unless another program has taken it meanwhile.
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor a(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
  return a.local_endpoint().port();
}

TEST_F(FakeNmcli, TheDiagnosisFillsWhatItKnowsAndProbesThePairedMaster) {
  install("printf 'yes:Venue\\n'");
  app_test::ScratchDir data;
  app::AppState state(data.path());
  // The last argument runs each task on the spot, so no thread has to be waited for.
  app::Dispatcher dispatcher(app::built_in_handlers(), state, nullptr, [](auto task) { task(); });
  const auto diagnose = [&] {
    // EXPECT and not ASSERT, because ASSERT returns without a value and this lambda has to return
    // one.
    const auto answer = app_test::dispatch(dispatcher, "lan_diagnosis", {{"scan", false}});
    EXPECT_TRUE(answer.ok) << answer.value.text();
    return answer.value;
  };

  // Before set-up: nothing of a master, the machine's own facts still there.
  const Json fresh = diagnose();
  EXPECT_EQ(fresh["status"], "unconfigured");
  for (const char* key : {"master", "probe", "routeAddress", "lastHeardSecondsAgo"}) EXPECT_TRUE(fresh[key].is_null()) << key;
  EXPECT_EQ(fresh["queuedOrders"], 0);
  EXPECT_EQ(fresh["wifi"], (Json{{"name", "Venue"}, {"reason", nullptr}}));
  EXPECT_TRUE(fresh["addresses"].is_array());
  EXPECT_TRUE(fresh["visible"]["masters"].is_array());

  // A profile naming a master whose port is closed, with no replica running.
  const std::uint16_t port = closed_port();
  app::runtime::DeviceProfile profile{.role = "terminal", .master_url = "https://127.0.0.1:" + std::to_string(port)};
  ASSERT_TRUE(app::runtime::save_profile(data.path(), profile));
  const Json paired = diagnose();
  // The saved profile fills in the master and the route, but does not by itself change the status.
  EXPECT_EQ(paired["status"], "unconfigured");
  EXPECT_EQ(paired["master"], (Json{{"name", nullptr}, {"deviceId", nullptr}, {"host", "127.0.0.1"}, {"port", port}}));
  EXPECT_EQ(paired["routeAddress"], "127.0.0.1");
  // The outcome depends on the machine running the test. Without a usable address the probe is not
  // tried, hence 0 ms; with one, the closed port refuses, and the time taken is left unchecked
  // because it varies.
  if (paired["addresses"].empty()) {
    EXPECT_EQ(paired["probe"], (Json{{"answer", "no_network"}, {"identity", nullptr}, {"elapsedMs", 0}}));
  } else {
    EXPECT_EQ(paired["probe"]["answer"], "refused");
    EXPECT_TRUE(paired["probe"]["identity"].is_null());
  }

  // An address that does not split: no master, an unreachable probe.
  profile.master_url = "https://";
  ASSERT_TRUE(app::runtime::save_profile(data.path(), profile));
  const Json broken = diagnose();
  EXPECT_TRUE(broken["master"].is_null());
  // Checked only where the machine has an address, since without one the probe's answer is
  // "no_network", as above.
  if (!broken["addresses"].empty()) {
    EXPECT_EQ(broken["probe"], (Json{{"answer", "unreachable"}, {"identity", nullptr}, {"elapsedMs", 0}}));
  }
}

TEST(DeviceSurroundings, ConnectedDevicesAndRenamingNeedTheirRoles) {
  app_test::ScratchDir data;
  app::AppState state(data.path());
  app::Dispatcher dispatcher(app::built_in_handlers(), state, nullptr, [](auto task) { task(); });
  EXPECT_EQ(app_test::dispatch(dispatcher, "connected_devices", Json::object()).value,
            (Json{{"kind", "internal"}, {"message", "device not set up"}}));
  // The role is what refuses this, not the name: spaces around "Bar" are not complained of.
  EXPECT_EQ(app_test::dispatch(dispatcher, "rename_this_device", {{"name", " Bar "}}).value,
            (Json{{"kind", "internal"},
                  {"message", "only a paired device renames itself; the master renames under Settings \u2192 Devices"}}));
  const std::string closed = "127.0.0.1:" + std::to_string(closed_port());
  // The address goes in with http and a closing slash, and the message below names it with https
  // and no slash, so it is normalised before the probe.
  const auto probed = app_test::dispatch(dispatcher, "probe_master", {{"masterUrl", "http://" + closed + "/"}});
  EXPECT_FALSE(probed.ok);
  // Only the start is compared, as what follows "http: " is the text of the connection error.
  EXPECT_TRUE(probed.value.json()["message"].get<std::string>().starts_with("nothing answered at https://" + closed + ": http: "))
      << probed.value.text();
  const auto model = app_test::dispatch(dispatcher, "this_device_model", Json::object());
  EXPECT_TRUE(model.ok);
  // Not every machine can tell its model, so null is as good an answer as a name.
  EXPECT_TRUE(model.value.json().is_string() || model.value.json().is_null());
}

}  // namespace network_facts_test
