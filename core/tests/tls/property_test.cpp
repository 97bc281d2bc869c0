// Mutated identity files: loading never crashes, and a pair it refuses is never replaced.
#include <fstream>

#include <gtest/gtest.h>
#include <rapidcheck.h>

#include "support/venue.hpp"
#include "tls/identity.hpp"
#include "tls/peers.hpp"

namespace tls_property_test {

namespace fs = std::filesystem;
using corvanto::tls::TlsIdentity;

std::string mutated(std::string text) {
  static const std::string interesting = "-\nABCDEFGH+/=\r BEGIN END CERTIFICATE KEY\xff";
  const int mutations = *rc::gen::inRange(1, 6);
  for (int i = 0; i < mutations; ++i) {
    const std::size_t at = *rc::gen::inRange<std::size_t>(0, text.size() + 1);
    const char c = *rc::gen::elementOf(interesting);
    switch (*rc::gen::inRange(0, 4)) {
      case 0: text.insert(at, 1, c); break;
      case 1:
        if (at < text.size()) text[at] = c;
        break;
      case 2:
        if (at < text.size()) text.erase(at, 1);
        break;
      default: text.resize(at);
    }
  }
  return text;
}

TEST(IdentityProperties, MutatedFilesLoadOrAreRefusedAndNeverReplaced) {
  corvanto::support::TempDir dir;
  auto made = TlsIdentity::load_or_generate(dir.path());
  ASSERT_TRUE(made) << made.error().message;
  const TlsIdentity original = *made;
  const fs::path cert = dir.path() / "lan-cert.pem";
  const fs::path key = dir.path() / "lan-key.pem";
  EXPECT_TRUE(rc::check("mutated pair", [&] {
    const bool mutate_cert = *rc::gen::arbitrary<bool>();
    const std::string cert_text = mutate_cert ? mutated(original.cert_pem) : original.cert_pem;
    const std::string key_text = mutate_cert ? original.key_pem : mutated(original.key_pem);
    tls_peers::spill(cert, cert_text);
    tls_peers::spill(key, key_text);
    auto loaded = TlsIdentity::load_or_generate(dir.path());
    RC_ASSERT(tls_peers::slurp(cert) == cert_text);
    RC_ASSERT(tls_peers::slurp(key) == key_text);
    // A pair that loads is the files as they are (a changed serial still parses and keeps its key).
    if (loaded) {
      RC_ASSERT(loaded->cert_pem == cert_text);
      RC_ASSERT(loaded->key_pem == key_text);
    } else {
      RC_ASSERT(loaded.error().message == "lan-cert.pem holds no certificate" ||
                loaded.error().message == "lan-key.pem does not belong to lan-cert.pem" ||
                loaded.error().message.ends_with("is not UTF-8 text"));
    }
  }));
}

}  // namespace tls_property_test
