#include <regex>

#include <gtest/gtest.h>

#include "cameras/auth.hpp"

// Its own namespace: the app tests share unity files.
namespace camera_auth_test {

using namespace corvanto::camera_auth;

namespace {

// The RFC 2617 example, whose HA1 and HA2 are published.
const char* kMufasaNonce = "dcd98b7102dd2f0e8b11d0f600bfb0c093";
constexpr const char* kMufasaHa1 = "939e7578ed9e3c518a452acee763bce9";
constexpr const char* kMufasaHa2 = "39aff3a2bab6126f332b942af96d3366";

DigestChallenge digest_of(const std::vector<std::string>& values) {
  const auto chosen = parse_challenge(values);
  EXPECT_TRUE(chosen && std::holds_alternative<DigestChallenge>(*chosen));
  return chosen ? std::get<DigestChallenge>(*chosen) : DigestChallenge{};
}

std::string param(const std::string& header, const std::string& name) {
  std::smatch m;
  const std::regex pattern("(?:^Digest |, )" + name + "=\"?([^\",]*)\"?");
  return std::regex_search(header, m, pattern) ? m[1].str() : "<absent>";
}

}  // namespace

TEST(CameraAuth, ChallengeChoice) {
  struct Case {
    std::vector<std::string> values;
    const char* expected;  // "basic", "digest:<realm>" or "none"
  };
  const std::vector<Case> cases = {
      {{"Basic realm=\"cam\"", "Digest realm=\"d\", nonce=\"n\""}, "digest:d"},
      {{"Digest realm=\"first\"", "Digest realm=\"second\", algorithm=SHA-256"}, "digest:first"},
      {{"Basic realm=\"cam\""}, "basic"},
      {{"  BASIC realm=x"}, "basic"},
      {{"\xE2\x80\x83 DiGeSt realm=spaced"}, "digest:spaced"},
      {{"Negotiate abc", "Bearer x"}, "none"},
      {{}, "none"},
      {{"Digest"}, "digest:"},
  };
  for (const auto& c : cases) {
    const auto chosen = parse_challenge(c.values);
    std::string got = "none";
    if (chosen && std::holds_alternative<BasicChallenge>(*chosen)) got = "basic";
    if (chosen && std::holds_alternative<DigestChallenge>(*chosen))
      got = "digest:" + std::get<DigestChallenge>(*chosen).realm;
    EXPECT_EQ(got, c.expected) << (c.values.empty() ? "(empty)" : c.values.front());
  }
}

TEST(CameraAuth, DigestParametersAreReadCharacterByCharacter) {
  const auto d = digest_of({"Digest REALM=\"a, b=c \\\"q\\\"\", nonce=n1, stale=true, "
                            "Nonce=\" n2 \", opaque=\"op\", algorithm=MD5-sess, qop=\"auth,auth-int\", noequals"});
  EXPECT_EQ(d.realm, "a, b=c \"q\"");
  EXPECT_EQ(d.nonce, "n2");
  EXPECT_EQ(d.opaque, "op");
  EXPECT_EQ(d.algorithm, "MD5-sess");
  EXPECT_EQ(d.qop, "auth,auth-int");
  const auto bare = digest_of({"Digest realm=\"unterminated, nonce=x"});
  EXPECT_EQ(bare.realm, "unterminated, nonce=x");
  EXPECT_EQ(bare.nonce, "");
}

TEST(CameraAuth, BasicHeaderKeepsTheColon) {
  EXPECT_EQ(authorization(BasicChallenge{}, "admin", "", "GET", "/"), "Basic YWRtaW46");
  EXPECT_EQ(authorization(BasicChallenge{}, "Aladdin", "open sesame", "GET", "/"),
            "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
}

TEST(CameraAuth, DigestAnswers) {
  // qop "auth-int" alone, or no qop, gives the short form.
  for (const char* qop : {"qop=\"auth-int\"", ""}) {
    const auto d = digest_of({std::string("Digest realm=\"testrealm@host.com\", nonce=\"") +
                              kMufasaNonce + "\", " + qop});
    EXPECT_EQ(authorization(d, "Mufasa", "Circle Of Life", "GET", "/dir/index.html"),
              "Digest username=\"Mufasa\", realm=\"testrealm@host.com\", nonce=\"" +
                  std::string(kMufasaNonce) +
                  "\", uri=\"/dir/index.html\", response=\"670fd8c2df070c60b045671b8b24ff02\"")
        << qop;
  }

  const auto d = digest_of({std::string("Digest realm=\"testrealm@host.com\", qop=\" Auth-Int , AUTH \", "
                                        "nonce=\"") + kMufasaNonce + "\", opaque=\"5ccc\", algorithm=SHA-256"});
  const std::string first = authorization(d, "Mufasa", "Circle Of Life", "GET", "/dir/index.html");
  const std::string second = authorization(d, "Mufasa", "Circle Of Life", "GET", "/dir/index.html");
  for (const auto& header : {first, second}) {
    EXPECT_EQ(param(header, "qop"), "auth");
    EXPECT_EQ(param(header, "nc"), "00000001");
    EXPECT_EQ(param(header, "algorithm"), "SHA-256");  // echoed, yet the digest is MD5
    EXPECT_EQ(param(header, "opaque"), "5ccc");
    const std::string cnonce = param(header, "cnonce");
    EXPECT_TRUE(std::regex_match(cnonce, std::regex("[0-9a-f]{16}"))) << cnonce;
    EXPECT_EQ(param(header, "response"),
              md5_hex(std::string(kMufasaHa1) + ":" + kMufasaNonce + ":00000001:" + cnonce + ":auth:" +
                      kMufasaHa2));
  }
  EXPECT_NE(param(first, "cnonce"), param(second, "cnonce"));
  EXPECT_TRUE(first.starts_with("Digest username=\"Mufasa\", realm=\"testrealm@host.com\", nonce=\""));
  EXPECT_NE(first.find("\", uri=\"/dir/index.html\", qop=auth, nc=00000001, cnonce=\""), std::string::npos);
  EXPECT_TRUE(first.ends_with(", opaque=\"5ccc\", algorithm=SHA-256"));
}

TEST(CameraAuth, Md5AndClientNonces) {
  EXPECT_EQ(md5_hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(md5_hex("Mufasa:testrealm@host.com:Circle Of Life"), kMufasaHa1);
  std::set<std::string> nonces;
  for (int i = 0; i < 1000; ++i) nonces.insert(client_nonce());
  EXPECT_EQ(nonces.size(), 1000u);
}

}  // namespace camera_auth_test
