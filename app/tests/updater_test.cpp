// The updater against a fake feed on loopback over HTTPS (a test CA it makes when it starts), with
// packages signed by the real signing tool under the committed test key.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "app_test_support.hpp"
#include "command_handlers.hpp"
#include "dispatcher.hpp"
#include "images/images.hpp"
#include "python_peer.hpp"
#include "engine/staff/staff.hpp"
#include "updater/image.hpp"
#include "updater/signature.hpp"
#include "outbound/rows.hpp"
#include "updater/transfer.hpp"
#include "updater/updater.hpp"
#include "util/log.hpp"

namespace {

namespace fs = std::filesystem;
namespace updater = corvanto::app::updater;
using Json = nlohmann::json;

// Follows an update from manifest to replaced image. A check reads a release manifest and leaves
// the release it offers in UpdaterState's slot; an install takes it from there, downloads the
// package, verifies its signature and version, and replaces the image, emptying the slot when that
// succeeds. The Feed fixture shares one peer among a suite's cases: what they write to its folder
// is served under `files/`, and what was requested is read back through seen(). Install and Image
// build on Feed, and the last cases go through the command dispatcher of a master.
fs::path test_data() { return fs::path(std::getenv("CORVANTO_TEST_DATA")) / "update"; }

// A file that is missing or cannot be opened gives an empty string, so a wrong path shows up
// later, as a failed comparison.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_text(const fs::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

std::string base64_of(std::string_view text) {
  return corvanto::images::to_base64({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

// The whole key file, comment line included, is encoded once more, although its key line is
// already Base64. The verifier expects this outer layer: a case below passes the key line alone
// and is refused.
std::string test_pubkey() { return base64_of(read_text(test_data() / "test.pub")); }

// An image as the AppImage runtime marks it: ELF, then "AI" and type 2 in the identification.
std::string app_image(std::string_view body) {
  // The literal is split because a hex escape takes in every hex digit that follows, so the E
  // after \x7f and the A after \x00 would be swallowed. The length 11 is given because the text
  // contains a zero byte, at which a plain C string would end.
  std::string image("\x7f" "ELF\x02\x01\x01\x00" "AI\x02", 11);
  // Fills up the 16 bytes of the ELF identification, so the body starts right behind it.
  image.resize(16, '\0');
  return image + std::string(body);
}

// A failed command ends only this helper. The calling case goes on with the failure recorded, so
// later mismatches may merely follow from it.
void run(const std::string& command) {
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

class Feed : public ::testing::Test {
 protected:
  // Runs once for each suite, so Feed, Install and Image each get a folder, a peer and a second
  // key of their own. The cases of one suite share them, which is why request counts are compared
  // with an earlier count and not with zero.
  static void SetUpTestSuite() {
    folder_ = new app_test::ScratchDir();
    peer_ = new corvanto::test::PythonPeer("update_feed.py", {folder_->path().string()}, "the update feed");
    ::setenv("SSL_CERT_FILE", peer_->facts()["ca"].get<std::string>().c_str(), 1);
    // A second key, to sign with a key the program does not trust.
    run(fmt::format("minisign -G -W -p {0}/other.pub -s {0}/other.key >/dev/null", folder_->path().string()));
  }
  static void TearDownTestSuite() {
    // The peer goes first, since it serves files from the folder.
    delete peer_;
    delete folder_;
  }

  static std::string url(std::string_view path) {
    return fmt::format("https://127.0.0.1:{}/{}", peer_->facts()["port"].get<int>(), path);
  }
  static fs::path file(std::string_view name) { return folder_->path() / name; }

  // The requests the feed has seen so far.
  static Json seen() {
    // The look is itself a request and appears in its own answer. A case that stores the size as
    // `before` therefore finds its first request at index `before`, and the last entry of a later
    // answer is the look that fetched it.
    std::string body;
    const auto head = updater::get(corvanto::app::outbound::rows::kUpdateFeed, url("seen"), "application/json",
                                   {nullptr, [&](std::string_view piece) -> std::optional<std::string> {
                                      body.append(piece);
                                      return std::nullopt;
                                    }, "too large"});
    EXPECT_TRUE(head) << (head ? "" : head.error().description);
    return Json::parse(body);
  }

  static void serve(std::string_view name, const Json& manifest) { write_text(file(name), manifest.dump()); }

  // The package written as `name` and its signature file's text in Base64.
  static std::string signed_package(std::string_view name, std::string_view bytes, std::string_view comment,
                                    bool legacy = false, std::string_view key = "") {
    write_text(file(name), bytes);
    // An empty key name means the committed test key; any other name is a key file in the feed's
    // folder, such as the second key made for the suite.
    const auto secret = key.empty() ? (test_data() / "test.key").string() : file(key).string();
    const auto sig = file(std::string(name) + ".minisig");
    // The -t text becomes the trusted comment, where the updater looks for the version, and -l
    // asks for the older signature form made over the package itself instead of its hash.
    run(fmt::format("minisign -S -s {} -m {} -x {} -t '{}' {} >/dev/null", secret, file(name).string(),
                    sig.string(), comment, legacy ? "-l" : ""));
    return base64_of(read_text(sig));
  }

  // Version 0.7.0 is what the manifests are measured against. No package kind or image is set, so
  // an install with this configuration can download and verify a package but then stops before
  // replacing anything.
  static updater::UpdaterConfig config(std::vector<std::string> endpoints = {}) {
    return {.endpoints = std::move(endpoints), .pubkey = test_pubkey(), .version = "0.7.0"};
  }

  // The defaults are enough for a check, which wants the address and signature present but does
  // not verify the signature; that happens at install.
  static Json release(std::string_view version, std::string_view package_url = "https://127.0.0.1/p",
                      std::string_view signature = "c2ln") {
    return Json{{"version", version}, {"url", package_url}, {"signature", signature}};
  }

  // Belongs to the case and starts empty each time, unlike the peer and its folder.
  updater::UpdaterState state;

 private:
  static inline app_test::ScratchDir* folder_ = nullptr;
  static inline corvanto::test::PythonPeer* peer_ = nullptr;
};

// ---- signatures ---------------------------------------------------------------------------

TEST_F(Feed, SignaturesOfTheReleaseToolVerify) {
  struct Case {
    const char* name;
    bool legacy;
    const char* comment;
    const char* announced;
    std::string tamper;  // a byte of the package changed before the check
    const char* key;     // signing key, "" for the test key
    std::optional<std::string> error;
  };
  const std::string wrong_version =
      "The update was signed for version 0.7.5 but the update endpoint announced version 0.7.6. The endpoint "
      "response may have been tampered with to force installing a different release.";
  // A leading v is dropped before the comparison, so v0.7.6 matches 0.7.6. With two version fields
  // the first counts: 0.7.5 followed by 0.7.6 fails for an announced 0.7.6. The versions are
  // compared as text, which lets `nightly` match itself although it is no semantic version.
  const Case cases[] = {
      {"pre-hashed", false, "version:0.7.6", "0.7.6", "", "", std::nullopt},
      {"legacy", true, "version:0.7.6", "0.7.6", "", "", std::nullopt},
      {"signed with a leading v", false, "timestamp:1\tversion:v0.7.6\tfile:x", "0.7.6", "", "", std::nullopt},
      {"no version field", false, "timestamp:1\tfile:x", "0.7.6", "", "",
       "The update's signature names no version in its trusted comment, so it cannot be matched to the version "
       "the update endpoint announced."},
      {"another key", false, "version:0.7.6", "0.7.6", "", "other.key",
       "The signature was created with a different key than the one provided"},
      {"one changed byte", false, "version:0.7.6", "0.7.6", "x", "", "The signature verification failed"},
      {"one changed byte, legacy", true, "version:0.7.6", "0.7.6", "x", "", "The signature verification failed"},
      {"another version", false, "version:0.7.5", "0.7.6", "", "", wrong_version},
      {"the first version field decides", false, "version:0.7.5\tversion:0.7.6", "0.7.6", "", "", wrong_version},
      {"not semantic: compared as written", false, "version:nightly", "nightly", "", "", std::nullopt},
  };
  for (const auto& c : cases) {
    std::string package = "corvanto package " + std::string(c.name);
    const auto signature = signed_package("sig.bin", package, c.comment, c.legacy, c.key);
    // Changed only after signing: the package starts with `corvanto`, so index 3 turns its v into
    // an x while the length stays the same.
    if (!c.tamper.empty()) package[3] = c.tamper[0];
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(package.data()), package.size());
    const auto verified = updater::verify_package(test_pubkey(), signature, bytes, c.announced);
    if (c.error)
      EXPECT_EQ(verified ? std::string("verified") : verified.error(), *c.error) << c.name;
    else
      EXPECT_TRUE(verified) << c.name << ": " << verified.error();
  }
}

TEST_F(Feed, TheTrustedCommentIsBoundByTheGlobalSignature) {
  const std::string package = "bound comment";
  const auto signature = signed_package("bound.bin", package, "version:0.7.6");
  std::string text = read_text(file("bound.bin.minisig"));
  // Only the comment line is edited, from 0.7.6 to 0.7.7, and 0.7.7 is also what gets announced.
  // The versions agree, so the failure can come only from the signature that covers the comment.
  text.replace(text.find("version:0.7.6"), 13, "version:0.7.7");
  const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(package.data()), package.size());
  const auto verified = updater::verify_package(test_pubkey(), base64_of(text), bytes, "0.7.7");
  EXPECT_EQ(verified ? std::string("verified") : verified.error(), "The signature verification failed");
  // The unedited signature still verifies for the same bytes, which rules out the package as the
  // cause.
  EXPECT_TRUE(updater::verify_package(test_pubkey(), signature, bytes, "0.7.6"));
}

TEST_F(Feed, UnusableKeyAndSignatureTextsAreDescribed) {
  // The lambda runs on the spot, so the signature file exists before read_text opens it.
  const std::string sig_text = read_text([&] {
    signed_package("enc.bin", "x", "version:0.7.6");
    return file("enc.bin.minisig");
  }());
  const auto lines = [&](std::string_view text) {
    std::vector<std::string> out;
    std::istringstream in{std::string(text)};
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  };
  // A signature file has four lines: an untrusted comment, the signature, the trusted comment and
  // the global signature. Index 1 below is therefore the Base64 signature and index 2 the trusted
  // comment. In the key file index 1 is the key itself.
  const auto sig = lines(sig_text);
  const auto key = lines(read_text(test_data() / "test.pub"));
  const auto joined = [](const std::vector<std::string>& l) {
    std::string out;
    for (const auto& line : l) out += line + "\n";
    return out;
  };
  auto short_sig = sig;
  // Four characters are one whole Base64 group, so what remains still decodes and is refused for
  // its length, not for its characters.
  short_sig[1].resize(short_sig[1].size() - 4);
  auto odd_algorithm = sig;
  {
    auto raw = *corvanto::images::from_base64(sig[1]);
    // The first two decoded bytes name the algorithm. Changing the second one leaves the length
    // and everything else as it was, so the algorithm check is the one that fails.
    raw[1] = 'X';
    odd_algorithm[1] = corvanto::images::to_base64(raw);
  }
  auto no_trusted = sig;
  // Without the word `trusted` in front, the line no longer counts as the trusted comment, even
  // though it still holds the right version.
  no_trusted[2] = "comment: version:0.7.6";
  struct Case {
    std::string pubkey, signature, error;
  };
  const std::string good_key = base64_of(joined(key));
  // Each layer of the texts fails in its own way: the outer Base64, the UTF-8 text inside it, the
  // lines of that text and then the algorithm. In the UTF-8 case the two bad bytes each appear in
  // the message as one replacement character, written here as EF BF BD.
  const Case cases[] = {
      {"not*base64", base64_of(sig_text), "the public key is not valid Base64 text"},
      {good_key, "not*base64", "the signature is not valid Base64 text"},
      {base64_of("\xff\xfe key"), base64_of(sig_text), "the public key \"\xEF\xBF\xBD\xEF\xBF\xBD key\" cannot be decoded as UTF-8 text"},
      {base64_of(key[1]), base64_of(sig_text), "Invalid encoding in signature data"},
      {good_key, base64_of(joined(short_sig)), "Invalid encoding in signature data"},
      {good_key, base64_of(joined(no_trusted)), "Invalid encoding in signature data"},
      {good_key, base64_of(joined(odd_algorithm)), "This signature algorithm is not supported by this implementation"},
  };
  // The one byte that was signed above, so the package itself gives no reason to fail.
  const std::uint8_t x = 'x';
  for (const auto& c : cases) {
    const auto verified = updater::verify_package(c.pubkey, c.signature, std::span(&x, 1), "0.7.6");
    EXPECT_EQ(verified ? std::string("verified") : verified.error(), c.error) << c.pubkey << " / " << c.signature;
  }
}

// ---- the check ---------------------------------------------------------------------------

TEST_F(Feed, BlankEndpointAsksTheConfiguredAddress) {
  serve("newer.json", Json{{"version", "0.7.1"},
                           {"notes", "Faster tills"},
                           {"pub_date", "2025-03-01T10:00:00+04:00"},
                           {"url", url("files/p.bin")},
                           {"signature", "c2ln"}});
  const auto before = seen().size();
  // An endpoint made of blanks counts as none, so the configured address is asked.
  const auto checked = updater::update_check(config({url("files/newer.json")}), state, "   ");
  ASSERT_TRUE(checked) << checked.error();
  EXPECT_EQ(*checked, (updater::UpdateCheck{"0.7.0", "0.7.1", "Faster tills", "2025-03-01T10:00:00+04:00",
                                            url("files/newer.json")}));
  // The text form uses the front end's names: the manifest's `pub_date` comes out as
  // `publishedAt`, with its time offset kept as the feed wrote it.
  EXPECT_EQ(corvanto::records::to_text(*checked),
            fmt::format(R"({{"currentVersion":"0.7.0","available":"0.7.1","notes":"Faster tills",)"
                        R"("publishedAt":"2025-03-01T10:00:00+04:00","endpoint":"{}"}})",
                        url("files/newer.json")));
  const auto requests = seen();
  ASSERT_EQ(requests.size(), before + 2);  // the check and this look
  EXPECT_EQ(requests[before]["path"], "/files/newer.json");
  EXPECT_EQ(requests[before]["accept"], "application/json");
  // The package address is not part of the check's answer. It stays in the slot, where the install
  // will look for it.
  const auto pending = state.pending();
  ASSERT_TRUE(pending);
  EXPECT_EQ(pending->url, url("files/p.bin"));
  EXPECT_EQ(pending->current_version, "0.7.0");
}

TEST_F(Feed, RefusedEndpointsSendNothing) {
  const auto before = seen().size();
  struct Case {
    std::vector<std::string> configured;
    std::optional<std::string> endpoint;
    std::string error;
  };
  const Case cases[] = {
      {{url("files/newer.json")}, "http://127.0.0.1/x",
       "update endpoint refused: The configured updater endpoint must use a secure protocol like `https`."},
      {{url("files/newer.json")}, "not a url", "update endpoint is not a URL: "},
      {{}, std::nullopt, "updater: Updater does not have any endpoints set."},
      {{}, " ", "updater: Updater does not have any endpoints set."},
  };
  for (const auto& c : cases) {
    const auto checked = updater::update_check(config(c.configured), state, c.endpoint);
    ASSERT_FALSE(checked);
    // Only the start is compared, since the message for an address that is no URL goes on with a
    // reason the case leaves open.
    EXPECT_EQ(checked.error().substr(0, c.error.size()), c.error);
  }
  // The one extra request is this look itself, so none of the refused checks reached the feed.
  EXPECT_EQ(seen().size(), before + 1);
}

TEST_F(Feed, OnlyANewerVersionIsOffered) {
  struct Case {
    const char* version;
    std::optional<std::string> available;
  };
  // Measured against 0.7.0: a release candidate of 0.7.0 comes before it and is not offered, while
  // one of 0.7.1 is. Build metadata counts here, so 0.7.0+7 is offered over plain 0.7.0. A leading
  // v is left out of the version that is reported.
  const Case cases[] = {{"v0.7.0", std::nullopt}, {"0.7.0", std::nullopt}, {"0.6.9", std::nullopt},
                        {"0.7.0+7", "0.7.0+7"},   {"v0.7.1", "0.7.1"},     {"0.7.1-rc.1", "0.7.1-rc.1"},
                        {"0.7.0-rc.1", std::nullopt}};
  for (const auto& c : cases) {
    // The slot is filled beforehand, so a check that finds nothing newer has to clear it and not
    // merely leave it alone.
    state.slot = updater::PendingUpdate{.version = "9.9.9"};
    serve("versions.json", release(c.version));
    const auto checked = updater::update_check(config(), state, url("files/versions.json"));
    ASSERT_TRUE(checked) << c.version << ": " << checked.error();
    EXPECT_EQ(checked->available, c.available) << c.version;
    EXPECT_EQ(state.pending().has_value(), c.available.has_value()) << c.version;
  }
}

TEST_F(Feed, AddressesAreAskedInOrder) {
  serve("offer.json", release("0.7.1"));
  // Nothing listens on this port, so the connection fails and the peer never sees the request.
  const auto closed = fmt::format("https://127.0.0.1:{}/closed", app_test::unused_port());
  struct Case {
    const char* name;
    std::vector<std::string> endpoints;
    std::optional<std::string> available;  // when the check succeeds
    std::string error;                     // its start, when it fails
    std::vector<std::string> asked;
  };
  // A 204 is a full answer meaning no update, so the second address is not asked; a 500 moves on
  // to the next. When all fail, a failed request is reported ahead of a bad status, as in the case
  // with the closed port. The redirect cases list just the redirecting path, which shows that the
  // target on the same feed was not fetched.
  const Case cases[] = {
      {"204 ends the check", {url("status/204"), url("files/offer.json")}, std::nullopt, "", {"/status/204"}},
      {"500 goes on", {url("status/500"), url("files/offer.json")}, "0.7.1", "", {"/status/500", "/files/offer.json"}},
      // A redirect stays on https and off this machine and private networks.
      {"a redirect back to this machine", {url("redirect?to=/files/offer.json")}, std::nullopt,
       "update check failed: error sending request for url (" + url("redirect?to=/files/offer.json") + "): refused", {"/redirect?to=/files/offer.json"}},
      {"a redirect to plain http", {url("redirect?to=http://192.0.2.1/offer.json")}, std::nullopt,
       "update check failed: error sending request for url (" + url("redirect?to=http://192.0.2.1/offer.json") + "): refused", {"/redirect?to=http://192.0.2.1/offer.json"}},
      {"a redirect to a private network", {url("redirect?to=https://10.255.255.1/offer.json")}, std::nullopt,
       "update check failed: error sending request for url (" + url("redirect?to=https://10.255.255.1/offer.json") + "): refused", {"/redirect?to=https://10.255.255.1/offer.json"}},
      {"unreachable then 404: the first failure", {closed, url("status/404")}, std::nullopt,
       "update check failed: error sending request for url (" + closed + ")", {"/status/404"}},
      {"only statuses", {url("status/404"), url("status/503")}, std::nullopt,
       "update check failed: Could not fetch a valid release JSON from the remote", {"/status/404", "/status/503"}},
  };
  for (const auto& c : cases) {
    const auto before = seen().size();
    const auto checked = updater::update_check(config(c.endpoints), state, std::nullopt);
    if (c.error.empty()) {
      ASSERT_TRUE(checked) << c.name << ": " << checked.error();
      EXPECT_EQ(checked->available, c.available) << c.name;
    } else {
      ASSERT_FALSE(checked) << c.name;
      EXPECT_EQ(checked.error().substr(0, c.error.size()), c.error) << c.name;
    }
    const auto requests = seen();
    std::vector<std::string> asked;
    // Stops one short of the end to leave out the closing look, which is not part of the check.
    for (std::size_t i = before; i + 1 < requests.size(); ++i) asked.push_back(requests[i]["path"]);
    EXPECT_EQ(asked, c.asked) << c.name;
  }
}

TEST_F(Feed, ManifestsAreReadAsTheFeedWritesThem) {
  struct Case {
    const char* name;
    Json manifest;
    std::string url_or_error;  // the package chosen, or the failure
  };
  // With a `platforms` object the package comes from this device's entry, even when a top-level
  // address is there too. The address and signature are required, and a version or date that
  // cannot be parsed fails the whole check, although the date is only passed on.
  const Case cases[] = {
      {"platforms win over the top level",
       Json{{"version", "0.7.1"},
            {"url", "https://127.0.0.1/top"},
            {"signature", "top"},
            {"platforms", {{"linux-x86_64", {{"url", "https://127.0.0.1/linux"}, {"signature", "s"}}}}}},
       "https://127.0.0.1/linux"},
      {"\"name\" for the version", Json{{"name", "0.7.1"}, {"url", "https://127.0.0.1/n"}, {"signature", "s"}},
       "https://127.0.0.1/n"},
      {"no entry for this device",
       Json{{"version", "0.7.1"}, {"platforms", {{"windows-x86_64", {{"url", "https://127.0.0.1/w"}, {"signature", "s"}}}}}},
       "update check failed: None of the fallback platforms `[\"linux-x86_64\"]` were found in the response "
       "`platforms` object"},
      {"no url", Json{{"version", "0.7.1"}, {"signature", "s"}},
       "update check failed: the `url` field was not set on the updater response"},
      {"no signature", Json{{"version", "0.7.1"}, {"url", "https://127.0.0.1/n"}},
       "update check failed: the `signature` field was not set on the updater response"},
      {"not a version", release("seven"), "update check failed: the version `seven` is not a semantic version"},
      {"not a date", Json{{"version", "0.7.1"}, {"pub_date", "1 March"}, {"url", "https://127.0.0.1/n"}, {"signature", "s"}},
       "update check failed: the `pub_date` `1 March` is not an RFC 3339 date-time"},
      {"an address that is not one", release("0.7.1", "no address"), "update check failed: the package address `no address` is not a URL"},
  };
  for (const auto& c : cases) {
    serve("manifest.json", c.manifest);
    const auto checked = updater::update_check(config(), state, url("files/manifest.json"));
    // One string holds either outcome: the package address from the slot after a success, or the
    // error. A success that left the slot empty would give an empty address and fail the
    // comparison.
    const auto got = checked ? state.pending().value_or(updater::PendingUpdate{}).url : checked.error();
    EXPECT_EQ(got.substr(0, c.url_or_error.size()), c.url_or_error) << c.name;
  }
  // Written directly because serve() can produce only complete JSON.
  write_text(file("broken.json"), "{\"version\":");
  const auto broken = updater::update_check(config(), state, url("files/broken.json"));
  EXPECT_EQ(broken ? "" : broken.error(), "update check failed: error decoding response body: the answer is not JSON");
}

TEST_F(Feed, PlaceholdersAreFilledInBothForms) {
  // Named after the running version, so the file is found only if the placeholder was filled with
  // 0.7.0.
  serve("0.7.0.json", release("0.7.0"));
  const auto before = seen().size();
  // The first address answers, so the second one with the other placeholders is not asked.
  auto with_build = config({url("files/{{current_version}}.json"), url("status/404?v={{current_version}}&a={{arch}}&t={{target}}&k={{bundle_type}}")});
  ASSERT_TRUE(updater::update_check(with_build, state, std::nullopt));
  // The same placeholder with its braces percent-encoded, as a URL library may hand it over; it
  // has to be recognised in that form as well.
  ASSERT_TRUE(updater::update_check(config(), state, url("files/%7B%7Bcurrent_version%7D%7D.json")));
  // The plus sign must arrive as %2B, because in a query a bare plus is commonly read as a blank.
  // The address answers 404, so this check is meant to fail; what counts is the path the feed
  // recorded.
  with_build.version = "0.7.0+7";
  with_build.endpoints = {url("status/404?v={{current_version}}")};
  EXPECT_FALSE(updater::update_check(with_build, state, std::nullopt));
  const auto requests = seen();
  // Three checks with one request each, and the look that ends them.
  ASSERT_EQ(requests.size(), before + 4);
  EXPECT_EQ(requests[before]["path"], "/files/0.7.0.json");
  EXPECT_EQ(requests[before + 1]["path"], "/files/0.7.0.json");
  EXPECT_EQ(requests[before + 2]["path"], "/status/404?v=0.7.0%2B7");
}

// The feed's answer is bounded by its outbound row alone: one byte past 4 MiB is refused whether
// the feed announces its length, leaves it out or sends it chunked, and 4 MiB itself is read.
TEST_F(Feed, AnswersAbove4MiBAreRefused) {
  // 4,194,304 bytes, so the first request below asks for 4,194,305, the smallest answer that has
  // to be refused.
  constexpr long kBound = 4L << 20;
  for (const char* form : {"length=1", "length=0", "length=0&chunked=1"}) {
    const auto over = updater::update_check(config(), state, url(fmt::format("big?n={}&{}", kBound + 1, form)));
    EXPECT_EQ(over ? "checked" : over.error(), "update check failed: the update response is larger than 4 MiB") << form;
    // Not a manifest, but read to its end: the refusal is the bound, not the size's neighbourhood.
    const auto at = updater::update_check(config(), state, url(fmt::format("big?n={}&{}", kBound, form)));
    ASSERT_FALSE(at) << form;
    EXPECT_EQ(at.error().find("larger than"), std::string::npos) << form << ": " << at.error();
  }
}

TEST_F(Feed, AFailedCheckKeepsTheEarlierRelease) {
  serve("kept.json", release("0.7.1", "https://127.0.0.1/kept"));
  ASSERT_TRUE(updater::update_check(config(), state, url("files/kept.json")));
  // Started before the failing check, since only messages logged while it exists can be found in
  // it.
  corvanto::util::LogCapture capture;
  EXPECT_FALSE(updater::update_check(config(), state, url("status/404")));
  ASSERT_TRUE(state.pending());
  EXPECT_EQ(state.pending()->url, "https://127.0.0.1/kept");
  const auto messages = capture.messages();
  EXPECT_NE(std::find(messages.begin(), messages.end(),
                      fmt::format("update check against {} failed: Could not fetch a valid release JSON from the remote",
                                  url("status/404"))),
            messages.end());
  // A check that succeeds and finds nothing newer does empty the slot, in contrast to the failed
  // one above.
  serve("same.json", release("0.7.0"));
  ASSERT_TRUE(updater::update_check(config(), state, url("files/same.json")));
  EXPECT_FALSE(state.pending());
}

// ---- the install --------------------------------------------------------------------------

struct Attempt {
  // The result and the progress events are kept together, because several cases check that a
  // failed install still reported the right progress, or none.
  std::expected<void, std::string> result;
  std::vector<Json> events;
};

class Install : public Feed {
 protected:
  Attempt install(const updater::UpdaterConfig& with) {
    Attempt attempt;
    attempt.result = updater::update_install(with, state, [&](const Json& e) { attempt.events.push_back(e); });
    return attempt;
  }
  // Fills the slot directly, as a check would have, so install cases need no manifest. The default
  // version matches the comment most packages here are signed with.
  void pending(std::string_view package_url, std::string signature, std::string version = "0.7.6") {
    state.slot = updater::PendingUpdate{.version = version, .url = std::string(package_url),
                                        .signature = std::move(signature), .current_version = "0.7.0"};
  }
  static std::string error_of(const Attempt& a) { return a.result ? "installed" : a.result.error(); }
};

TEST_F(Install, NothingPendingSendsNoEvent) {
  const auto run = install(config());
  EXPECT_EQ(error_of(run), "no update found by the last check");
  EXPECT_TRUE(run.events.empty());
}

TEST_F(Install, DownloadsAreCountedFromZeroEveryTime) {
  // 300 KiB, that is 307,200 bytes.
  const std::string package(300 * 1024, 'p');
  const auto signature = signed_package("counted.bin", package, "version:0.7.6");
  // The expected end of a complete download in this case: the package was verified, but config()
  // names no image to replace.
  const std::string unknown_kind =
      "update install failed: this copy does not run from an application image, so it cannot replace itself";
  struct Case {
    const char* path;
    Json total;
    std::uint64_t last;
    std::string error;
  };
  // Without an announced length the total is null while the count still reaches 307,200. The cut
  // download announces the full length and breaks off at 153,600. It runs twice because a count
  // carried over from the first attempt would not end at that number again.
  const Case cases[] = {
      {"files/counted.bin", package.size(), package.size(), unknown_kind},
      {"nolength/counted.bin", nullptr, package.size(), unknown_kind},
      {"cut/counted.bin", package.size(), package.size() / 2, "update install failed: error sending request for url"},
      {"cut/counted.bin", package.size(), package.size() / 2, "update install failed: error sending request for url"},
  };
  for (const auto& c : cases) {
    pending(url(c.path), signature);
    const auto run = install(config());
    EXPECT_EQ(error_of(run).substr(0, c.error.size()), c.error) << c.path;
    ASSERT_FALSE(run.events.empty()) << c.path;
    std::uint64_t last = 0;
    for (const auto& e : run.events) {
      EXPECT_EQ(e["phase"], "downloading");
      EXPECT_EQ(e["total"], c.total) << c.path;
      // Strictly greater, so an event must stand for new bytes; one that reports zero or repeats
      // the last count fails.
      EXPECT_GT(e["downloaded"].get<std::uint64_t>(), last);
      last = e["downloaded"];
    }
    EXPECT_EQ(last, c.last) << c.path;
    EXPECT_TRUE(state.pending()) << c.path;  // the same release can be tried again
  }
}

TEST_F(Install, RefusalsKeepThePendingRelease) {
  const std::string package = "a package";
  const auto good = signed_package("refused.bin", package, "version:0.7.6");
  const auto other_key = signed_package("other.bin", package, "version:0.7.6", false, "other.key");
  const auto older = signed_package("older.bin", package, "version:0.7.5");
  // Same length as the signed text with its last letter changed, so only the signature can tell
  // the two apart.
  write_text(file("changed.bin"), "a packagf");
  struct Case {
    std::string path, signature, error;
  };
  // The second and fourth packages are intact and correctly signed: one is refused for its key,
  // the other because its comment says 0.7.5 while the slot holds 0.7.6.
  const Case cases[] = {
      {"status/404", good, "update install failed: `Download request failed with status: 404 Not Found`"},
      {"files/other.bin", other_key,
       "update install failed: The signature was created with a different key than the one provided"},
      {"files/changed.bin", good, "update install failed: The signature verification failed"},
      {"files/older.bin", older, "update install failed: The update was signed for version 0.7.5 but the update "
                                 "endpoint announced version 0.7.6."},
  };
  for (const auto& c : cases) {
    pending(url(c.path), c.signature);
    const auto run = install(config());
    EXPECT_EQ(error_of(run).substr(0, c.error.size()), c.error) << c.path;
    EXPECT_TRUE(state.pending()) << c.path;
  }
  pending(url("files/refused.bin"), good);
  // Set by hand, as it would be while another install runs. The package and signature are good
  // ones, so the flag is the only reason left to refuse.
  state.installing = true;  // another install runs
  EXPECT_EQ(error_of(install(config())), "update install failed: an update is already being installed");
}

// Finds the line that starts with the field, colon included, and reads the number behind it: stol
// skips the blanks and stops at the unit. The value is in KiB, and -1 means the field was not
// there.
long resident_kib(const char* field) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.starts_with(field)) return std::stol(line.substr(std::strlen(field)));
  return -1;
}

TEST_F(Install, PackagesAbove512MiBAreRefused) {
  constexpr long kMiB = 1024 * 1024;
  for (const char* length : {"1", "0"}) {
    // Peak resident memory from here on: the package may fill up to its bound, never more. Without
    // a length the events go unheard: under the address sanitizer every freed event would stay
    // resident in its quarantine, and this measures the package's memory.
    write_text("/proc/self/clear_refs", "5");
    // Writing 5 to clear_refs makes the kernel start the peak afresh from the present size, so
    // each round measures its own growth and not the highest point of the whole process.
    const long start = resident_kib("VmRSS:");
    // The feed offers 600 MiB against a bound of 512 MiB. The signature does not matter, because
    // the size is refused before any verification.
    pending(url(fmt::format("big?n={}&length={}", 600 * kMiB, length)), "c2ln");
    std::size_t events = 0;
    const bool declared = std::string(length) == "1";
    // Only the round with a declared length listens for events; the other passes no sink at all,
    // which an install accepts.
    const auto done = updater::update_install(config(), state,
                                              declared ? updater::ProgressSink([&](const Json&) { ++events; }) : nullptr);
    EXPECT_EQ(done ? "installed" : done.error(), "update install failed: the package is larger than 512 MiB") << length;
    // Both readings are in KiB and the limit below is in bytes, hence the factor.
    const long grown = (resident_kib("VmHWM:") - start) * 1024;
#ifndef CORVANTO_SANITIZED
    // The address sanitizer keeps memory of its own resident beside the package; the optimised
    // build measures the package alone.
    EXPECT_LT(grown, 600 * kMiB) << length;
#else
    (void)grown;
#endif
    // A declared length is refused before any of the body is taken.
    if (declared) {
      EXPECT_EQ(events, 0u);
    }
  }
}

// ---- the image --------------------------------------------------------------------------

class Image : public Feed {
 protected:
  // Every case starts from an installed image with known content and mode, so a replacement that
  // fails can be told by the old content still being there.
  void SetUp() override {
    image = dir.path() / "Corvanto.AppImage";
    write_text(image, app_image("old"));
    ::chmod(image.c_str(), 0755);
  }
  static std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }
  // A gzip tar of these files (name, content).
  std::vector<std::uint8_t> tar_gz(const std::vector<std::pair<std::string, std::string>>& files) {
    const auto src = dir.path() / "src";
    fs::create_directories(src);
    std::string names;
    for (const auto& [name, content] : files) {
      write_text(src / name, content);
      names += " " + name;
    }
    // With -C the entries are stored under their bare names, without the scratch folder's path.
    // The names go into the command unquoted, so they must not contain blanks.
    run(fmt::format("tar -czf {}/p.tar.gz -C {}{}", dir.path().string(), src.string(), names));
    const auto packed = read_text(dir.path() / "p.tar.gz");
    // The sources are removed again because cases count the entries beside the image; the archive
    // itself stays and is one of them.
    fs::remove_all(src);
    return bytes(packed);
  }
  // Gives the image's content after a success and the error text otherwise, so a case can compare
  // either with one string. The image's own folder serves as the temporary one, which keeps both
  // on one file system.
  std::string replaced(const std::vector<std::uint8_t>& package) {
    const auto done = updater::replace_image(package, image, image.parent_path());
    return done ? read_text(image) : done.error();
  }

  app_test::ScratchDir dir;
  fs::path image;
};

TEST_F(Image, PackageKindsAreTellApart) {
  // The calls build on each other: the two good packages replace the image in turn, and the three
  // bad ones after them must leave the second one's content in place.
  EXPECT_EQ(replaced(bytes(app_image("new"))), app_image("new"));
  EXPECT_EQ(replaced(tar_gz({{"README", "read me"}, {"Corvanto.AppImage", app_image("packed")}})), app_image("packed"));
  EXPECT_EQ(replaced(tar_gz({{"README", "read me"}})), "binary for the current target not found in the archive");
  EXPECT_EQ(replaced(bytes("#!/bin/sh\necho not an image\n")), "invalid updater binary format");
  // Starts with the two bytes that mark gzip but cannot be unpacked, and gets the same answer as a
  // file that is neither an archive nor an image.
  EXPECT_EQ(replaced(bytes("\x1f\x8b broken gzip")), "invalid updater binary format");
  EXPECT_EQ(read_text(image), app_image("packed"));
  struct stat st {};
  ::stat(image.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  // Nothing is left beside the image.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

// The new image has the old one's mode whatever the process's umask would leave of it.
TEST_F(Image, TheNewImageKeepsTheOldOnesMode) {
  // Under this mask a newly made file loses all group and other bits, so 0750 and 0775 would both
  // come out as 0700 unless the mode is set explicitly. The mask belongs to the whole process and
  // is put back at the end for later cases.
  const mode_t before = ::umask(077);
  for (const mode_t mode : {mode_t{0750}, mode_t{0775}}) {
    fs::permissions(image, static_cast<fs::perms>(mode), fs::perm_options::replace);
    EXPECT_EQ(replaced(bytes(app_image("moded"))), app_image("moded"));
    struct stat st {};
    ::stat(image.c_str(), &st);
    // The wider mask also covers the set-id and sticky bits, which must not appear either.
    EXPECT_EQ(st.st_mode & 07777, mode) << std::oct << mode;
  }
  ::umask(before);
}

TEST_F(Image, AFailedWriteMovesTheOldImageBack) {
  // The file size limit makes the write of the new image fail after the old one was moved aside.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit before{};
  ::getrlimit(RLIMIT_FSIZE, &before);
  rlimit small = before;
  // The limit is 64 KiB and the new image has more than 256 KiB, so the write fails part of the
  // way through. With SIGXFSZ ignored this comes back as an error; by default the signal would end
  // the test program. Only the soft limit is lowered, which allows it to be raised again.
  small.rlim_cur = 64 * 1024;
  ::setrlimit(RLIMIT_FSIZE, &small);
  const auto done = updater::replace_image(bytes(app_image(std::string(256 * 1024, 'n'))), image, dir.path());
  ::setrlimit(RLIMIT_FSIZE, &before);
  // Comes after the limit is restored, because a failed assertion returns at once and later cases
  // need to write larger files.
  ASSERT_FALSE(done);
  EXPECT_NE(done.error().find("File too large"), std::string::npos) << done.error();
  EXPECT_EQ(read_text(image), app_image("old"));
  // Just the image: neither the copy that was moved aside nor the partly written file remains.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST_F(Image, TheTemporaryFolderMustShareTheImagesFileSystem) {
  struct stat a {}, b {};
  ::stat(dir.path().c_str(), &a);
  // The case needs two file systems, recognised by different device numbers; where the scratch
  // folder and /dev/shm share one there is nothing to test.
  if (::stat("/dev/shm", &b) != 0 || a.st_dev == b.st_dev) GTEST_SKIP() << "no second file system here";
  // A rename cannot cross file systems, so the old image could not simply be moved aside and back.
  // The refusal comes before the image is touched.
  const auto done = updater::replace_image(bytes(app_image("new")), image, "/dev/shm");
  EXPECT_EQ(done ? "replaced" : done.error(), "temp directory is not on the same mount point as the app");
  EXPECT_EQ(read_text(image), app_image("old"));
}

TEST_F(Image, AnInstallReplacesTheImageAndEmptiesTheSlot) {
  const auto package = app_image("0.7.6");
  const auto signature = signed_package("image.bin", package, "version:0.7.6");
  state.slot = updater::PendingUpdate{.version = "0.7.6", .url = url("files/image.bin"), .signature = signature};
  auto with_image = config();
  // These two settings are what the other install cases lack: with them a verified package goes on
  // to replace the image.
  with_image.package_kind = "appimage";
  with_image.image = image;
  std::vector<Json> events;
  const auto sink = [&](const Json& e) { events.push_back(e); };
  ASSERT_TRUE(updater::update_install(with_image, state, sink));
  EXPECT_EQ(read_text(image), package);
  ASSERT_GE(events.size(), 2u);
  // The last event has no byte counts. The one before it must report the full size, so the
  // download is complete before the installing phase is announced.
  EXPECT_EQ(events.back(), (Json{{"phase", "installing"}}));
  EXPECT_EQ(events[events.size() - 2]["downloaded"], package.size());
  EXPECT_FALSE(state.pending());
  // The slot was emptied by the success, so a second install has nothing to take and cannot repeat
  // the first.
  const auto again = updater::update_install(with_image, state, sink);
  EXPECT_EQ(again ? "installed" : again.error(), "no update found by the last check");
}

// ---- the commands -------------------------------------------------------------------------

// A master on a folder of its own behind the real dispatcher, with nobody on its roster yet (its
// first-run set-up may name a feed).
struct Master {
  Master() {
    auto made = corvanto::app::set_up_device(shell, data.path(), true);
    // Throws because a constructor cannot use the fatal assertions, which return from the function
    // they are in.
    if (!made) throw std::runtime_error(made.error());
    app = std::move(*made);
    dispatcher = std::make_unique<corvanto::app::Dispatcher>(corvanto::app::built_in_handlers(), *app, &shell,
                                                             [](std::function<void()> task) { task(); });
  }
  // The folder and the shell are declared before the application and the dispatcher that use them,
  // so they are destroyed after them.
  app_test::ScratchDir data;
  app_test::RecordingShell shell;
  std::unique_ptr<corvanto::app::AppState> app;
  std::unique_ptr<corvanto::app::Dispatcher> dispatcher;
};

TEST_F(Feed, TheCommandsAnswerTheMainWindowAndSendItTheProgress) {
  Master master;
  auto& shell = master.shell;
  auto& dispatcher = *master.dispatcher;
  // Nobody is on the roster yet, so the named address is taken up, and then refused for being
  // plain http. The updater's own text arrives as the message of an `internal` error.
  const auto refused = app_test::dispatch(dispatcher, "update_check", Json{{"endpoint", "http://127.0.0.1/x"}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.value, (Json{{"kind", "internal"},
                                 {"message", "update endpoint refused: The configured updater endpoint must use a "
                                             "secure protocol like `https`."}}));
  EXPECT_EQ(app_test::dispatch(dispatcher, "update_install", Json::object()).value,
            (Json{{"kind", "internal"}, {"message", "no update found by the last check"}}));
  // The set-up's own events aside, only the install's progress.
  const auto progress = [&] {
    auto all = shell.emitted();
    std::erase_if(all, [](const auto& e) { return e.event != "corvanto://update-progress"; });
    return all;
  };
  EXPECT_TRUE(progress().empty());

  // Signed for the version the manifest announces, so the install below gets through the download
  // and verification and stops only for want of an image.
  const auto signature = signed_package("command.bin", "package", "version:0.7.1");
  serve("command.json", release("0.7.1", url("files/command.bin"), signature));
  const auto checked = app_test::dispatch(dispatcher, "update_check", Json{{"endpoint", url("files/command.json")}});
  ASSERT_TRUE(checked.ok) << checked.value;
  EXPECT_EQ(checked.value.json()["available"], "0.7.1");
  const auto installed = app_test::dispatch(dispatcher, "update_install", Json::object());
  EXPECT_EQ(installed.value.json()["message"],
            "update install failed: this copy does not run from an application image, so it cannot replace itself");
  const auto emitted = progress();
  ASSERT_FALSE(emitted.empty());
  // Progress is addressed to the main window by its label and is not sent to every window.
  for (const auto& e : emitted) EXPECT_EQ(e.label, std::optional<std::string>("main"));
  for (const char* window : {"kds", "display-order", "kiosk-preview"})
    EXPECT_FALSE(app_test::dispatch(dispatcher, "update_check", Json::object(), window).ok) << window;
}

// A check's own address is taken only from someone who may change the update settings; a page
// signed out (or signed in without that right) gets the saved feed, whatever it names.
TEST_F(Feed, OnlyAnUpdateSettingsHolderNamesTheFeed) {
  Master master;
  auto& dispatcher = *master.dispatcher;
  corvanto::app::master_engine(*master.app)->with_conn([&](SQLite::Database& conn) {
    // One person on the roster ends the first-run state in which any caller may name a feed.
    // Nobody is signed in here, so the check below comes from a page without the right.
    ASSERT_TRUE(corvanto::staff::create(conn, "Ana", "waiter", std::nullopt, "s-ana"));
    SQLite::Statement saved(conn, "INSERT OR REPLACE INTO venue_config (key, value) VALUES ('updates.endpoint', ?1)");
    // Settings are stored as JSON text, so the address is saved as a quoted string.
    saved.bind(1, Json(url("files/saved.json")).dump());
    saved.exec();
  });
  // The two versions tell the feeds apart: 0.7.1 in the answer means the saved one was read, 0.9.9
  // would mean the named one.
  serve("saved.json", release("0.7.1"));
  serve("named.json", release("0.9.9"));
  const auto before = seen().size();
  const auto checked = app_test::dispatch(dispatcher, "update_check", Json{{"endpoint", url("files/named.json")}});
  // The named address is passed over without an error, so the caller still gets a regular answer.
  ASSERT_TRUE(checked.ok) << checked.value;
  EXPECT_EQ(checked.value.json()["available"], "0.7.1");
  const auto requests = seen();
  // One request for the check and one for this look, so the named address was not tried even in
  // passing.
  ASSERT_EQ(requests.size(), before + 2);
  EXPECT_EQ(requests[before]["path"], "/files/saved.json");
}

}  // namespace
