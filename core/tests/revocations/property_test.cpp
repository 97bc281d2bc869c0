// The register file under random entries and mutated texts: what is written reads back the same,
// and no text makes opening fail or leaves the file both in place and unread.
#include <algorithm>
#include <fstream>

#include <gtest/gtest.h>
#include <rapidcheck.h>

#include "support/mutate.hpp"

#include "engine/devices/devices.hpp"
#include "support/venue.hpp"

namespace revocations_property_test {

namespace fs = std::filesystem;
using corvanto::revocations::Register;
using corvanto::revocations::RegisterEntry;

rc::Gen<std::string> printable_text() {
  return rc::gen::container<std::string>(rc::gen::oneOf(
      rc::gen::inRange<char>(0x20, 0x7f), rc::gen::elementOf(std::string("\"\\\n\t\x01"))));
}

std::string mutated(const std::string& text) {
  return corvanto::support::mutated(text, "{}[]\",:\\ 0123456789-\n\xff");
}

TEST(RegisterProperties, EntriesReadBackAndMutatedFilesOpenWithoutFailing) {
  EXPECT_TRUE(rc::check("entries read back", [] {
    corvanto::support::TempDir dir;
    Register reg = Register::in_dir(dir.path());
    std::vector<RegisterEntry> expected;
    const auto count = *rc::gen::inRange(1, 6);
    for (int i = 0; i < count; ++i) {
      RegisterEntry entry{*printable_text(), std::to_string(i) + *printable_text(), *printable_text()};
      RC_ASSERT(reg.record(entry).has_value());
      expected.push_back(std::move(entry));
    }
    RC_ASSERT(Register::in_dir(dir.path()).entries() == expected);
  }));
  EXPECT_TRUE(rc::check("mutated files", [] {
    corvanto::support::TempDir dir;
    {
      Register reg = Register::in_dir(dir.path());
      RC_ASSERT(reg.record({"dev-1", "hash-1", "2026-01-01T00:00:00.000Z"}).has_value());
      RC_ASSERT(reg.record({"dev-2", "hash-2", "2026-01-01T00:00:01.000Z"}).has_value());
    }
    const fs::path file = dir.path() / "revoked-devices.json";
    std::ifstream in(file, std::ios::binary);
    const std::string text = mutated(std::string(std::istreambuf_iterator<char>(in), {}));
    in.close();
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    Register reg = Register::open(file);
    // Read where it is, or set aside whole with nothing listed; never lost.
    const fs::path aside = dir.path() / "revoked-devices.json.unreadable";
    if (fs::exists(aside)) {
      RC_ASSERT(!fs::exists(file));
      RC_ASSERT(reg.entries().empty());
      std::ifstream kept(aside, std::ios::binary);
      RC_ASSERT(std::string(std::istreambuf_iterator<char>(kept), {}) == text);
    } else {
      RC_ASSERT(fs::exists(file));
    }
    // Listed afterwards (a mutation may already have made "hash-3" one of the entries, which is
    // then kept as it is rather than listed twice).
    RC_ASSERT(reg.record({"dev-3", "hash-3", "2026-01-01T00:00:02.000Z"}).has_value());
    const auto listed = Register::open(file).entries();
    RC_ASSERT(std::ranges::any_of(listed, [](const RegisterEntry& e) { return e.token_hash == "hash-3"; }));
  }));
}

}  // namespace revocations_property_test
