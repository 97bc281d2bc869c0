/*
 * Fills one venue with staff, devices, a catalogue, settings and two cached images, then reads the
 * reference bundle back for several roles and image digests. The constructor lays the rows,
 * reference_for joins the streamed pieces into one text, and read parses that text into records;
 * where an absent key must be told from a null, the text itself is parsed instead. Expected values
 * repeat the constructor's cells, so a row changed there has to be changed in the checks too. The
 * last test damages the schema to show that a bundle which cannot be completed sends nothing.
 */
#include <string>

#include "images/cache.hpp"
#include "records/codec.hpp"
#include "records/reference.hpp"
#include "reference/reference_fixture.hpp"

namespace corvanto::reference_tests {
namespace {

class Reference : public BundleVenue {
 protected:
  // Rows go in against their key order, s-2 before s-1 and b.png before a.jpg, so checks on [0]
  // and [1] also show that the bundle sorts them. Only s-2 has a PIN hash, hence the later looks
  // at staff[1].
  Reference() {
    venue.exec(
        "INSERT INTO staff (id, name, role, pin_hash, active, source, avatar_url) VALUES "
        "('s-2', 'Ana', 'manager', 'pbkdf2$1$x$y', 1, 'local', NULL), "
        "('s-1', 'Bo', 'cashier', NULL, 0, 'sync', 'https://x/bo.png')");
    venue.exec(
        "INSERT INTO device_registry (id, name, role, lan_token_hash, active, payments, policy, "
        "cert_sha256) VALUES "
        "('d-till', 'Till', 'terminal', 'tokhash', 1, '{\"options\":[\"cash\"]}', "
        "'{\"personal\":true}', NULL), "
        "('d-kds', 'Kitchen', 'kds', 'kdshash', 1, NULL, NULL, NULL)");
    // costMinor and unitCostMinor stand side by side to pin the cut to the exact key: a kiosk
    // loses the first and keeps the second.
    venue.exec(
        "INSERT INTO catalog_cache (brand, etag, payload, fetched_at) VALUES ('main', 'e1', "
        "'{\"items\":[{\"id\":\"i1\",\"priceMinor\":300,\"costMinor\":90,\"unitCostMinor\":5}]}', "
        "'2026-03-14T10:00:00Z')");
    venue.store("fiscal.device", R"({"serial":"F-1"})");
    venue.store("intake.commissionTerms", R"({"percent":30})");
    venue.store("catalog.local", R"({"items":[{"costMinor":1,"name":"Tea"}]})");
    venue.store("catalog.local.preserved", "not json");
    // The blobs can be checked by hand: X'616263' is "abc", in base64 YWJj; X'6465' is "de",
    // padded to ZGU=; X'00FF10' gives AP8Q and starts with a zero byte, where handling it as a C
    // string would stop.
    venue.exec(
        "INSERT INTO image_cache (url, content_type, bytes, fetched_at, thumb_bytes, "
        "thumb_content_type) VALUES "
        "('https://x/b.png', 'image/png', X'00FF10', '2026-03-14T09:00:00Z', NULL, NULL), "
        "('https://x/a.jpg', 'image/jpeg', X'616263', '2026-03-14T09:00:00Z', X'6465', "
        "'image/webp')");
  }

  // A bundle that does not parse fails the test but still yields an empty record, so callers check
  // a size or use at() before they touch a row.
  records::ReferenceData read(std::string_view role, std::optional<std::string> digest = std::nullopt) {
    auto read = records::read_text<records::ReferenceData>(reference_for(role, digest).text);
    EXPECT_TRUE(read) << read.error().text();
    return read ? *read : records::ReferenceData{};
  }

  // Worked out from the image rows as they are at the call, so it must be taken again once the
  // table changes.
  std::string digest() {
    return *venue.with_conn([](SQLite::Database& conn) { return images::cache_digest(conn); });
  }
};

TEST_F(Reference, ATerminalReceivesEveryRowAsStored) {
  const Body body = reference_for("terminal");
  const Ordered written = Ordered::parse(body.text);
  std::vector<std::string> keys;
  for (auto it = written.begin(); it != written.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"catalogCache", "venueConfig", "staff", "devices",
                                            "images", "imagesUnchanged"}));

  auto data = read("terminal");
  ASSERT_EQ(data.staff.size(), 2u);
  EXPECT_EQ(data.staff[0], (records::StaffRow{"s-1", "Bo", "cashier", std::nullopt, false, "sync",
                                              "https://x/bo.png"}));
  EXPECT_EQ(data.staff[1].pin_hash, "pbkdf2$1$x$y");

  // Looked up by id, not by position, so further registry rows, such as a master's own, do not
  // disturb the checks.
  const auto& devices = data.devices;
  auto till = std::ranges::find(devices, std::string("d-till"), &records::DeviceRegistryRow::id);
  auto kds = std::ranges::find(devices, std::string("d-kds"), &records::DeviceRegistryRow::id);
  ASSERT_NE(till, devices.end());
  ASSERT_NE(kds, devices.end());
  EXPECT_EQ(till->lan_token_hash, "tokhash");
  EXPECT_EQ(till->payments, (records::DevicePayments{{"cash"}}));
  EXPECT_EQ(till->policy.personal, true);
  EXPECT_EQ(kds->payments, std::nullopt);
  EXPECT_TRUE(kds->policy.empty());
  // A NULL fingerprint leaves the key out; a NULL payments setting is written as null.
  for (const auto& device : written["devices"]) {
    // The parsed record holds nullopt for a missing key and for a null alike; only the ordered
    // parse of the raw text can tell the two apart.
    if (device["id"] != "d-kds") continue;
    EXPECT_FALSE(device.contains("certSha256"));
    EXPECT_TRUE(device["payments"].is_null());
    EXPECT_EQ(device["policy"], Ordered::object());
  }

  ASSERT_EQ(data.images.size(), 2u);
  EXPECT_EQ(data.images[0], (records::ImageCacheRow{"https://x/a.jpg", "image/jpeg", "YWJj",
                                                    "2026-03-14T09:00:00Z", "ZGU=", "image/webp"}));
  EXPECT_EQ(data.images[1].base64, "AP8Q");
  EXPECT_EQ(data.images[1].thumb_base64, std::nullopt);
  EXPECT_FALSE(data.images_unchanged);

  EXPECT_EQ(data.catalog_cache.at(0).payload,
            R"({"items":[{"id":"i1","priceMinor":300,"costMinor":90,"unitCostMinor":5}]})");
  auto fiscal = std::ranges::find(data.venue_config, std::string("fiscal.device"), &records::ConfigPair::key);
  ASSERT_NE(fiscal, data.venue_config.end());
  EXPECT_EQ(fiscal->value, R"({"serial":"F-1"})");
  EXPECT_TRUE(std::ranges::is_sorted(data.venue_config, {}, &records::ConfigPair::key));
}

TEST_F(Reference, OnlyATerminalReceivesPinAndTokenHashes) {
  for (std::string role : {"terminal", "kds", "display", "kiosk", "agent", "master"}) {
    SCOPED_TRACE(role);
    auto data = read(role);
    const bool terminal = role == "terminal";
    ASSERT_EQ(data.staff.size(), 2u);
    // staff[0] has no hash stored and would prove nothing; s-2 has one, so its absence can only
    // come from the role's cut.
    EXPECT_EQ(data.staff[1].pin_hash.has_value(), terminal);
    for (const auto& device : data.devices)
      if (device.role != "master") {
        EXPECT_EQ(device.lan_token_hash.has_value(), terminal) << device.id;
      }
  }
}

TEST_F(Reference, AKioskReceivesNoCostsCommissionTermsOrFiscalDevice) {
  auto data = read("kiosk");
  EXPECT_EQ(data.catalog_cache.at(0).payload,
            R"({"items":[{"id":"i1","priceMinor":300,"unitCostMinor":5}]})");
  std::map<std::string, std::string> config;
  for (auto& [key, value] : data.venue_config) config[key] = value;
  EXPECT_FALSE(config.contains("fiscal.device"));
  EXPECT_FALSE(config.contains("intake.commissionTerms"));
  EXPECT_EQ(config.at("catalog.local"), R"({"items":[{"name":"Tea"}]})");
  // The stored text "not json" cannot be searched for costs, so the kiosk gets an empty object in
  // its place.
  EXPECT_EQ(config.at("catalog.local.preserved"), "{}");
  EXPECT_EQ(data.images.size(), 2u);

  // A kitchen screen keeps the venue's settings as they are.
  auto kitchen = read("kds");
  EXPECT_EQ(kitchen.venue_config.size(), read("terminal").venue_config.size());
}

TEST_F(Reference, TheImagesAreLeftOutOnlyForTheMastersExactDigest) {
  const std::string mine = digest();
  struct Case {
    std::optional<std::string> digest;
    bool unchanged;
  };
  // No digest, an empty one and one of full length with its first two characters replaced must
  // each bring both images; a match on the rest is not enough.
  const Case cases[] = {{std::nullopt, false}, {"", false}, {"00" + mine.substr(2), false}, {mine, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.digest.value_or("<none>"));
    const Body body = reference_for("display", c.digest);
    auto data = records::read_text<records::ReferenceData>(body.text);
    ASSERT_TRUE(data) << data.error().text();
    EXPECT_EQ(data->images_unchanged, c.unchanged);
    EXPECT_EQ(data->images.size(), c.unchanged ? 0u : 2u);
    if (c.unchanged) {
      EXPECT_NE(body.text.find(R"("images":[],"imagesUnchanged":true})"), std::string::npos);
    }
  }
  // An empty cache has a digest too: with no image left, the matching digest still answers
  // "unchanged".
  venue.exec("DELETE FROM image_cache");
  EXPECT_TRUE(read("terminal", digest()).images_unchanged);
}

TEST_F(Reference, ANullInARequiredColumnFailsTheWholeBundle) {
  // A NULL name cannot be stored through the table's constraint: the damaged file has lost it.
  venue.exec("PRAGMA writable_schema = ON");
  venue.exec("UPDATE sqlite_schema SET sql = replace(sql, 'name TEXT NOT NULL', 'name TEXT') WHERE name = 'staff' AND type = 'table'");
  venue.exec("PRAGMA writable_schema = OFF");
  // The restart makes the engine read the edited schema, after which the insert of a NULL name is
  // accepted.
  venue.restart_engine();
  venue.exec("INSERT INTO staff (id, name, role, active, source) VALUES ('s-9', NULL, 'x', 1, 'local')");
  std::string text;
  auto streamed = engine().copies().reference_unless_images(std::nullopt, [&](std::string_view piece) {
    text += piece;
    return true;
  });
  EXPECT_FALSE(streamed);
  EXPECT_TRUE(text.empty()) << "nothing partial goes out";
}

}  // namespace
}  // namespace corvanto::reference_tests
