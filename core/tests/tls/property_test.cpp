// Mutated identity files: loading never crashes, and a pair it refuses is never replaced.
#include <fstream>

#include <gtest/gtest.h>
#include <rapidcheck.h>

#include "support/mutate.hpp"

#include "support/venue.hpp"
#include "tls/identity.hpp"
#include "tls/peers.hpp"

namespace tls_property_test {

namespace fs = std::filesystem;
using corvanto::tls::TlsIdentity;

std::string mutated(const std::string& text) {
  return corvanto::support::mutated(text, "-\nABCDEFGH+/=\r BEGIN END CERTIFICATE KEY\xff");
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
