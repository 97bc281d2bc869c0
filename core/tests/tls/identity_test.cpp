// The master's TLS identity on disk, read back by the command-line tools.
#include <sys/stat.h>

#include <regex>
#include <thread>

#include <gtest/gtest.h>

#include "support/venue.hpp"
#include "tls/identity.hpp"
#include "tls/peers.hpp"

namespace tls_identity_test {

namespace fs = std::filesystem;
namespace tls = corvanto::tls;
using corvanto::support::TempDir;
using tls::TlsIdentity;
using tls_peers::output_of;
using tls_peers::slurp;
using tls_peers::spill;

struct IdentityTest : ::testing::Test {
  TempDir dir;
  fs::path cert() const { return dir.path() / "lan-cert.pem"; }
  fs::path key() const { return dir.path() / "lan-key.pem"; }
  std::string tool(const std::string& args) {
    return output_of(fmt::format("openssl {} 2>&1", args));
  }
  // Content, inode and mode of a file, so that a rewrite shows even with the same content.
  std::string stamp(const fs::path& path) {
    return output_of(fmt::format("stat -c '%i %a %s' '{}'", path.string())) + slurp(path);
  }
  TlsIdentity generated() {
    auto made = TlsIdentity::load_or_generate(dir.path());
    if (!made) throw std::runtime_error(made.error().message);
    return *made;
  }
};

TEST_F(IdentityTest, AnEmptyFolderGetsASelfSignedP256PairNamedOnlyCorvantoMasterInOneCall) {
  const TlsIdentity identity = generated();
  ASSERT_TRUE(fs::exists(cert()));
  ASSERT_TRUE(fs::exists(key()));
  EXPECT_EQ(identity.cert_pem, slurp(cert()));
  EXPECT_EQ(identity.key_pem, slurp(key()));
  EXPECT_FALSE(fs::exists(dir.path() / "lan-cert.pem.tmp"));
  EXPECT_FALSE(fs::exists(dir.path() / "lan-key.pem.tmp"));

  const std::string text = tool(fmt::format("x509 -in '{}' -noout -text", cert().string()));
  EXPECT_NE(text.find("Version: 3 (0x2)"), std::string::npos) << text;
  EXPECT_NE(text.find("ASN1 OID: prime256v1"), std::string::npos) << text;
  EXPECT_NE(text.find("Signature Algorithm: ecdsa-with-SHA256"), std::string::npos) << text;
  EXPECT_NE(text.find("Not Before: Jan  1 00:00:00 2000 GMT"), std::string::npos) << text;
  EXPECT_NE(text.find("Not After : Jan  1 00:00:00 9999 GMT"), std::string::npos) << text;
  const std::regex san(R"(X509v3 Subject Alternative Name: *\n *([^\n]*))");
  std::smatch names;
  ASSERT_TRUE(std::regex_search(text, names, san)) << text;
  EXPECT_EQ(names[1].str(), "DNS:corvanto-master");
  // Self-signed: the certificate verifies against itself.
  EXPECT_EQ(tool(fmt::format("verify -CAfile '{0}' -partial_chain '{0}'", cert().string())),
            cert().string() + ": OK");
  // 2000 in a UTCTime, 9999 in a GeneralizedTime.
  const std::string asn1 = tool(fmt::format("asn1parse -in '{}'", cert().string()));
  EXPECT_NE(asn1.find("UTCTIME           :000101000000Z"), std::string::npos) << asn1;
  EXPECT_NE(asn1.find("GENERALIZEDTIME   :99990101000000Z"), std::string::npos) << asn1;

  EXPECT_EQ(output_of(fmt::format("stat -c %a '{}'", key().string())), "600");
  EXPECT_EQ(slurp(key()).rfind("-----BEGIN PRIVATE KEY-----\n", 0), 0u);
  EXPECT_EQ(tool(fmt::format("pkey -in '{}' -pubout", key().string())),
            tool(fmt::format("x509 -in '{}' -noout -pubkey", cert().string())));
  // Base64 in lines of 64 characters, each ended by one line feed.
  for (const fs::path& file : {cert(), key()}) {
    const std::string pem = slurp(file);
    ASSERT_EQ(pem.back(), '\n');
    EXPECT_EQ(pem.find('\r'), std::string::npos);
    std::vector<std::string> body;
    std::istringstream lines(pem);
    for (std::string line; std::getline(lines, line);)
      if (!line.starts_with("-----")) body.push_back(line);
    ASSERT_GE(body.size(), 2u);
    for (std::size_t i = 0; i + 1 < body.size(); ++i) EXPECT_EQ(body[i].size(), 64u) << file;
    EXPECT_LE(body.back().size(), 64u);
  }

  const std::string fingerprint = identity.fingerprint();
  EXPECT_TRUE(std::regex_match(fingerprint, std::regex("[0-9a-f]{64}"))) << fingerprint;
  EXPECT_EQ(fingerprint, tls_peers::der_sha256(cert()));
  const fs::path der = dir.path() / "cert.der";
  output_of(fmt::format("openssl x509 -in '{}' -outform der -out '{}'", cert().string(), der.string()));
  EXPECT_EQ(identity.cert_der, slurp(der));
}

TEST_F(IdentityTest, ASecondCallLoadsThePairAndWritesNothing) {
  const std::string first = generated().fingerprint();
  const std::string cert_before = stamp(cert());
  const std::string key_before = stamp(key());
  EXPECT_EQ(generated().fingerprint(), first);
  EXPECT_EQ(stamp(cert()), cert_before);
  EXPECT_EQ(stamp(key()), key_before);
}

TEST_F(IdentityTest, AMissingFileOfThePairGetsAWholeNewPair) {
  for (const bool keep_cert : {true, false}) {
    SCOPED_TRACE(keep_cert ? "only lan-cert.pem" : "only lan-key.pem");
    const std::string old_fingerprint = generated().fingerprint();
    fs::remove(keep_cert ? key() : cert());
    const TlsIdentity fresh = generated();
    EXPECT_NE(fresh.fingerprint(), old_fingerprint);
    EXPECT_EQ(fresh.fingerprint(), tls_peers::der_sha256(cert()));
    EXPECT_EQ(tool(fmt::format("pkey -in '{}' -pubout", key().string())),
              tool(fmt::format("x509 -in '{}' -noout -pubkey", cert().string())));
  }
}

TEST_F(IdentityTest, OtherBlocksBeforeTheCertificateArePassedOverAndItsLayoutDoesNotCount) {
  const TlsIdentity made = generated();
  // The key's own block first, then the certificate re-wrapped in lines of 76 characters.
  const std::string base64 =
      output_of(fmt::format("openssl x509 -in '{}' -outform der | base64 -w 76", cert().string()));
  const std::string cert_text = "issued by the master\n" + made.key_pem + "-----BEGIN CERTIFICATE-----\n" +
                                base64 + "\n-----END CERTIFICATE-----\n";
  spill(cert(), cert_text);
  const TlsIdentity loaded = generated();
  EXPECT_EQ(loaded.fingerprint(), made.fingerprint());
  EXPECT_EQ(loaded.cert_pem, cert_text);
}

TEST_F(IdentityTest, AFileThatCannotServeIsReportedAndNeitherFileChanges) {
  const TlsIdentity made = generated();
  const auto other = tls_peers::make_other_pair(dir.path());
  const std::string bad_base64 = "-----BEGIN CERTIFICATE-----\n!!!!\n-----END CERTIFICATE-----\n";
  const std::string not_der = "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n";
  const struct {
    const char* name;
    std::string cert_text;
    std::optional<std::string> key_text;
    std::string error;
  } cases[] = {
      {"plain text", "this is not a certificate\n", std::nullopt, "lan-cert.pem holds no certificate"},
      {"only a key block", made.key_pem, std::nullopt, "lan-cert.pem holds no certificate"},
      {"a block without its end line", "-----BEGIN CERTIFICATE-----\nMIIB\n", std::nullopt,
       "lan-cert.pem holds no certificate"},
      {"bad Base64 before the certificate", bad_base64 + made.cert_pem, std::nullopt,
       "lan-cert.pem holds no certificate"},
      {"a certificate block of other bytes", not_der + made.cert_pem, std::nullopt,
       "lan-cert.pem holds no certificate"},
      {"another master's key", made.cert_pem, slurp(other.key),
       "lan-key.pem does not belong to lan-cert.pem"},
      {"a key file of plain text", made.cert_pem, std::string("no key here\n"),
       "lan-key.pem does not belong to lan-cert.pem"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    spill(cert(), c.cert_text);
    spill(key(), c.key_text.value_or(made.key_pem));
    const std::string cert_before = stamp(cert());
    const std::string key_before = stamp(key());
    auto loaded = TlsIdentity::load_or_generate(dir.path());
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().message, c.error);
    EXPECT_EQ(stamp(cert()), cert_before);
    EXPECT_EQ(stamp(key()), key_before);
  }
  // Bytes that are not UTF-8 are a read error of their own.
  spill(key(), made.key_pem);
  spill(cert(), "\xff\xfe" + made.cert_pem);
  auto unreadable = TlsIdentity::load_or_generate(dir.path());
  ASSERT_FALSE(unreadable);
  EXPECT_NE(unreadable.error().message.find("lan-cert.pem"), std::string::npos);
  EXPECT_EQ(slurp(key()), made.key_pem);
}

TEST_F(IdentityTest, AKeyThatCannotBeWrittenLeavesNoCertificateBehind) {
  fs::create_directories(dir.path() / "lan-key.pem.tmp" / "busy");
  auto made = TlsIdentity::load_or_generate(dir.path());
  ASSERT_FALSE(made);
  EXPECT_NE(made.error().message.find("lan-key.pem.tmp"), std::string::npos) << made.error().message;
  EXPECT_FALSE(fs::exists(cert()));
  EXPECT_FALSE(fs::exists(key()));
}

TEST_F(IdentityTest, StartsAtTheSameMomentAllGetTheOnePairOnDisk) {
  std::vector<std::string> fingerprints(8);
  {
    std::vector<std::jthread> starts;
    for (auto& fingerprint : fingerprints)
      starts.emplace_back([&] {
        auto made = TlsIdentity::load_or_generate(dir.path());
        fingerprint = made ? made->fingerprint() : made.error().message;
      });
  }
  const std::string on_disk = tls_peers::der_sha256(cert());
  for (const auto& fingerprint : fingerprints) EXPECT_EQ(fingerprint, on_disk);
  EXPECT_EQ(tool(fmt::format("pkey -in '{}' -pubout", key().string())),
            tool(fmt::format("x509 -in '{}' -noout -pubkey", cert().string())));
}

}  // namespace tls_identity_test
