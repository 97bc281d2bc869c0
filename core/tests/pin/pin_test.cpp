/*
 * Tests how a PIN proof is stretched, stored, checked and upgraded. A record is four fields split
 * by dollar signs: pbkdf2, the iteration count, then salt and key in hex; the older form is the
 * bare 64-digit proof. store makes a record with a new salt, and verify takes either form. The
 * last three tests run the upgrade on a staff table, called directly or set off by opening the
 * database.
 */
#include <gtest/gtest.h>

#include "pin/pin.hpp"
#include "support/venue.hpp"
#include "util/log.hpp"

using namespace corvanto;

namespace {

// The proof of the PIN "1234": lower-case hex SHA-256 of its bytes.
constexpr std::string_view kProof1234 = "03ac674216f3e15c761ee1a5e255f067953623c8b388b4459e13f978d7c846f4";
constexpr std::string_view kProof0000 = "9af15b336e6a9619928537df30b2e6a2376569fcf9d7e773eccede65606529a0";

// value() throws on bad hex, so a mistyped test vector fails the test at once.
pin::Bytes bytes(std::string_view hex) { return pin::unhex(hex).value(); }

}  // namespace

// Keys computed with the OpenSSL command line, independently of this code:
//   openssl kdf -keylen 32 -kdfopt digest:SHA256 -kdfopt pass:<proof> -kdfopt hexsalt:<salt> -kdfopt iter:<n> PBKDF2
TEST(PinStretch, MatchesOpensslCommandLine) {
  struct Case {
    const char* salt;
    std::uint32_t iterations;
    const char* key;
  };
  // The 64 characters of the proof are the password as they stand, not the 32 bytes they spell.
  // The rows vary the salt length and the count.
  const Case cases[] = {
      {"00112233445566778899aabbccddeeff", 100000, "3ef53a85df67fcc1983b7c6b3e0c438d58ee1adc32bd0072ba13f7d1274dad49"},
      {"0f1e2d3c4b5a69788796a5b4c3d2e1f0", 1, "dfc3543050916f9323399471a7e00faa4cf7c785df6a04b4cc655b203dbf4207"},
      {"0f", 3, "59796d7fbbcc20343412bb9d72a189ad52e4456a116030a4c26b050dc22cc83f"},
  };
  for (const Case& c : cases) EXPECT_EQ(pin::hex(pin::stretch(kProof1234, bytes(c.salt), c.iterations)), c.key) << c.salt;
  // A count of 0 derives as 1.
  EXPECT_EQ(pin::stretch(kProof1234, bytes("0f1e2d3c4b5a69788796a5b4c3d2e1f0"), 0),
            pin::stretch(kProof1234, bytes("0f1e2d3c4b5a69788796a5b4c3d2e1f0"), 1));
}

TEST(PinRecord, VerifiesTheOpensslFixtureAsARecord) {
  const std::string record = "pbkdf2$100000$00112233445566778899aabbccddeeff$3ef53a85df67fcc1983b7c6b3e0c438d58ee1adc32bd0072ba13f7d1274dad49";
  EXPECT_TRUE(pin::verify(record, kProof1234));
  EXPECT_FALSE(pin::verify(record, kProof0000));
  // Upper-case hex in a stored record verifies like its lower-case twin; the proof is case-sensitive.
  std::string upper = "pbkdf2$100000$00112233445566778899AABBCCDDEEFF$3EF53A85DF67FCC1983B7C6B3E0C438D58EE1ADC32BD0072BA13F7D1274DAD49";
  // Salt and key are decoded to bytes, where case is lost; the proof goes into the derivation as
  // text, so its case counts.
  EXPECT_TRUE(pin::verify(upper, kProof1234));
  std::string upper_proof(kProof1234);
  for (char& ch : upper_proof) ch = static_cast<char>(std::toupper(ch));
  EXPECT_FALSE(pin::verify(record, upper_proof));
}

TEST(PinRecord, StoreWritesFreshSaltedRecords) {
  std::string a = pin::store(kProof1234), b = pin::store(kProof1234);
  // 6 for the name, 6 for the count, 32 for the salt, 64 for the key and 3 dollar signs make 111.
  EXPECT_EQ(a.size(), 111u);
  EXPECT_TRUE(a.starts_with("pbkdf2$100000$"));
  // The salt differs between the two, so records of one proof cannot be compared as text; verify
  // has to do it.
  EXPECT_NE(a, b);
  auto record = pin::parse(a).value();
  EXPECT_EQ(record.iterations, 100000u);
  EXPECT_EQ(record.salt.size(), 16u);
  EXPECT_EQ(record.key.size(), 32u);
  EXPECT_EQ(a, "pbkdf2$100000$" + pin::hex(record.salt) + "$" + pin::hex(record.key));
  EXPECT_TRUE(pin::verify(a, kProof1234));
  EXPECT_TRUE(pin::verify(b, kProof1234));
  std::string one_off(kProof1234);
  one_off.back() = '5';
  EXPECT_FALSE(pin::verify(a, one_off));
}

TEST(PinRecord, ParsesOnlyWellFormedRecords) {
  struct Case {
    const char* text;
    bool record;
  };
  // The count has to fit 32 bits: 4294967295 is taken and one more is refused instead of wrapping
  // to 0. One leading plus passes, and so does 0, which derives as 1. There must be exactly four
  // fields, with whole bytes in salt and key. The two-byte key passes here, since the 32-byte
  // length matters to verify, not to parse.
  const Case cases[] = {
      {"pbkdf2$1$0f$0a0b", true},
      {"pbkdf2$+1$0f$0a0b", true},
      {"pbkdf2$0$0f$0a0b", true},
      {"pbkdf2$4294967295$0f$0a0b", true},
      {"pbkdf2$4294967296$0f$0a0b", false},
      {"pbkdf2$-5$0f$0a0b", false},
      {"pbkdf2$++1$0f$0a0b", false},
      {"pbkdf2$ 1$0f$0a0b", false},
      {"pbkdf2$$0f$0a0b", false},
      {"pbkdf2$1$$0a0b", false},
      {"pbkdf2$1$0f$0a0", false},
      {"pbkdf2$1$0g$0a0b", false},
      {"pbkdf2$1$0f$0a0b$", false},
      {"pbkdf2$1$0f$0a0b$00", false},
      {"PBKDF2$1$0f$0a0b", false},
      {"scrypt$1$0f$0a0b", false},
      {"pbkdf2$1$0f", false},
      {"", false},
      {"pbkdf2$1$é0$0a0b", false},
  };
  for (const Case& c : cases) EXPECT_EQ(pin::parse(c.text).has_value(), c.record) << c.text;
  EXPECT_EQ(pin::parse("pbkdf2$+12$0F$0a0B")->iterations, 12u);
  EXPECT_EQ(pin::parse("pbkdf2$+12$0F$0a0B")->key, (pin::Bytes{0x0a, 0x0b}));
}

TEST(PinRecord, MalformedStoredValuesNeverMatch) {
  for (const char* stored : {"pbkdf2$1$$0a0b", "pbkdf2$1$0f$0a0", "pbkdf2$1$0f$0a0b$00", "sha256$1$0f$0a0b", "",
                             "pbkdf2$-5$0f$0a0b"})
    EXPECT_FALSE(pin::verify(stored, kProof1234)) << stored;
  // A record whose key is not 32 bytes long never matches, even when its prefix would.
  auto key = pin::stretch(kProof1234, bytes("0f"), 1);
  // The first 16 bytes are right, so a comparison over the stored length alone would accept this.
  std::string short_key = "pbkdf2$1$0f$" + pin::hex(pin::Bytes(key.begin(), key.begin() + 16));
  EXPECT_FALSE(pin::verify(short_key, kProof1234));
  EXPECT_TRUE(pin::verify("pbkdf2$1$0f$" + pin::hex(key), kProof1234));
}

TEST(PinRecord, OlderFormMatchesOnlyTheIdenticalProof) {
  std::string legacy(kProof1234);
  EXPECT_TRUE(pin::is_legacy(legacy));
  EXPECT_TRUE(pin::verify(legacy, kProof1234));
  EXPECT_FALSE(pin::verify(legacy, kProof0000));
  EXPECT_FALSE(pin::verify(legacy, legacy.substr(0, 63)));
  EXPECT_FALSE(pin::verify(legacy, legacy + "0"));
  std::string upper = legacy;
  for (char& ch : upper) ch = static_cast<char>(std::toupper(ch));
  EXPECT_TRUE(pin::is_legacy(upper));
  EXPECT_FALSE(pin::verify(upper, kProof1234));  // compared byte for byte
  EXPECT_TRUE(pin::verify(upper, upper));
  std::string damaged = legacy;
  // g is no hex digit, so the value fits neither form and not even the identical text matches.
  damaged[10] = 'g';
  EXPECT_FALSE(pin::is_legacy(damaged));
  EXPECT_FALSE(pin::verify(damaged, damaged));
}

TEST(PinHex, EncodesLowerAndDecodesEitherCase) {
  EXPECT_EQ(pin::hex({0x00, 0xab, 0xff}), "00abff");
  EXPECT_EQ(pin::unhex("00AbfF"), (pin::Bytes{0x00, 0xab, 0xff}));
  // Spaces and line ends are not skipped, and an empty text is refused like an odd number of
  // digits.
  for (const char* bad : {"", "0", "0g", "abc", " 0a", "0a\n"}) EXPECT_FALSE(pin::unhex(bad)) << bad;
}

TEST(PinUpgrade, RewritesOlderStoredValuesAsRecordsOfTheSameProof) {
  support::Venue venue;
  std::string current = pin::store(kProof0000);
  std::string legacy_upper(kProof0000);
  for (char& ch : legacy_upper) ch = static_cast<char>(std::toupper(ch));
  venue.add_staff({"old", "Old", "staff", true, std::string(kProof1234)});
  venue.add_staff({"old-inactive", "Gone", "staff", false, std::string(kProof0000)});
  // An older value in upper case is stretched as it stands, not lowered first; otherwise the
  // upper-case proof that matched before would stop matching.
  venue.add_staff({"old-upper", "Up", "staff", true, legacy_upper});
  venue.add_staff({"new", "New", "staff", true, current});
  venue.add_staff({"none", "None", "staff"});
  venue.add_staff({"junk", "Junk", "staff", true, std::string("not a pin")});

  util::LogCapture capture;
  // old, old-inactive and old-upper make 3: inactive people are upgraded too. The current record,
  // the missing PIN and the value in neither form are left alone.
  EXPECT_EQ(pin::upgrade_legacy_records(venue.conn()).value(), 3);
  for (const char* id : {"old", "old-inactive", "old-upper"}) {
    auto stored = venue.pin_hash(id).value();
    EXPECT_TRUE(pin::parse(stored)) << id;
    EXPECT_EQ(stored.size(), 111u);
  }
  EXPECT_TRUE(pin::verify(*venue.pin_hash("old"), kProof1234));
  EXPECT_FALSE(pin::verify(*venue.pin_hash("old"), kProof0000));
  EXPECT_TRUE(pin::verify(*venue.pin_hash("old-upper"), legacy_upper));
  EXPECT_FALSE(pin::verify(*venue.pin_hash("old-upper"), kProof0000));  // still case-sensitive
  // Storing it again would pick a new salt, so equal text shows it was not touched.
  EXPECT_EQ(venue.pin_hash("new"), current);
  EXPECT_FALSE(venue.pin_hash("none"));
  EXPECT_EQ(venue.pin_hash("junk"), "not a pin");
  // Nothing logged carries a stored value.
  for (const std::string& line : capture.messages()) {
    EXPECT_EQ(line.find(std::string(kProof1234)), std::string::npos) << line;
    EXPECT_EQ(line.find("pbkdf2$"), std::string::npos) << line;
  }
  EXPECT_EQ(capture.messages("corvanto_pos_core::pin"), std::vector<std::string>{"upgraded 3 stored PIN(s) from the older form"});

  // A second run finds nothing left to do.
  EXPECT_EQ(pin::upgrade_legacy_records(venue.conn()).value(), 0);
}

TEST(PinUpgrade, DatabaseErrorLeavesEverythingAsItWas) {
  support::Venue venue;
  venue.add_staff({"old", "Old", "staff", true, std::string(kProof1234)});
  // Lets the upgrade read the row but fails its UPDATE, so the error comes back in the result and
  // the older value stays.
  venue.conn().exec("CREATE TRIGGER no_updates BEFORE UPDATE ON staff BEGIN SELECT RAISE(ABORT, 'read only'); END");
  EXPECT_FALSE(pin::upgrade_legacy_records(venue.conn()));
  EXPECT_EQ(venue.pin_hash("old"), std::string(kProof1234));
}

TEST(PinRecords, OpeningTheDatabaseUpgradesBareProofs) {
  corvanto::support::VenueFile fresh;
  // 64 hex digits, which is all the older form asks for.
  const std::string proof(64, 'a');
  {
    // The row goes in after this open, so only the second open can upgrade it. Leaving the block
    // closes the first connection before that.
    auto conn = fresh.open();
    SQLite::Statement q(conn,
                        "INSERT INTO staff (id, name, role, pin_hash) VALUES ('s1', 'Ana', 'server', ?1)");
    q.bind(1, proof);
    q.exec();
  }
  auto conn = fresh.open();
  SQLite::Statement q(conn, "SELECT pin_hash FROM staff WHERE id = 's1'");
  ASSERT_TRUE(q.executeStep());
  const std::string stored = q.getColumn(0).getString();
  EXPECT_FALSE(corvanto::pin::is_legacy(stored));
  ASSERT_TRUE(corvanto::pin::parse(stored));
  EXPECT_TRUE(corvanto::pin::verify(stored, proof));
}
