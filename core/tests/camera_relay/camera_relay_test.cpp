#include <gtest/gtest.h>

#include "camera_relay/camera_relay.hpp"

// Its own namespace: these tests share a unity file with others that name their own `Kind`.
namespace camera_relay_test {

using namespace corvanto::camera_relay;
using Kind = RelayError::Kind;

namespace {

struct BaseCase {
  const char* input;
  std::optional<Kind> error;
  const char* address;
  std::optional<std::string> credentials;
  bool tls;
};

}  // namespace

TEST(CameraRelayRules, BaseUrlsParseOrFailByTheRules) {
  const std::vector<BaseCase> cases = {
      {" HTTP://host/base// ", {}, "host/base", std::nullopt, false},
      {"https://Cam.Local:11984", {}, "Cam.Local:11984", std::nullopt, true},
      {"http://", Kind::BadScheme, "", {}, false},
      {"", Kind::BadScheme, "", {}, false},
      {"   ", Kind::BadScheme, "", {}, false},
      {"ftp://x", Kind::BadScheme, "", {}, false},
      {"rtsp://x", Kind::BadScheme, "", {}, false},
      {"http:///base", Kind::BadAddress, "", {}, false},
      {"http://user:pw@", Kind::BadAddress, "", {}, false},
      {"http://host?x=1", Kind::BadAddress, "", {}, false},
      {"http://host#frag", Kind::BadAddress, "", {}, false},
      {"http://host/a?b", Kind::BadAddress, "", {}, false},
      {"http://host/a#b", Kind::BadAddress, "", {}, false},
      {"http://a@b@host:1/x", {}, "host:1/x", "a@b", false},
      {"http://host/p@th", {}, "host/p@th", std::nullopt, false},
      {"http://us%40er:p%3aw@host", {}, "host", "us@er:p:w", false},
      {"http://50%:%4@host", {}, "host", "50%:%4", false},
      {"http://%zz%4g@host", {}, "host", "%zz%4g", false},
      {"http://%\xC3\xA9@host", {}, "host", "%\xC3\xA9", false},
      {"http://%FF@host", {}, "host", "\xEF\xBF\xBD", false},
      {"http://@host", {}, "host", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const auto parsed = restreamer(c.input);
    if (c.error) {
      ASSERT_FALSE(parsed);
      EXPECT_EQ(parsed.error().kind, *c.error);
      continue;
    }
    ASSERT_TRUE(parsed) << parsed.error().message();
    EXPECT_EQ(parsed->address, c.address);
    EXPECT_EQ(parsed->credentials, c.credentials);
    EXPECT_EQ(parsed->tls, c.tls);
    EXPECT_EQ(parsed->http_base(), std::string(c.tls ? "https://" : "http://") + c.address);
  }
}

TEST(CameraRelayRules, SocketUrlsAndAuthorizationKeepCredentialsOutOfTheUrl) {
  const auto secure = upstream_for("https://admin:s3cret@rs.local:1984/base", "front door");
  ASSERT_TRUE(secure);
  EXPECT_EQ(secure->url, "wss://rs.local:1984/base/api/ws?src=front%20door");
  EXPECT_EQ(secure->credentials, "admin:s3cret");
  const auto plain = upstream_for("http://rs.local", "door");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->url, "ws://rs.local/api/ws?src=door");
  EXPECT_EQ(plain->credentials, std::nullopt);

  const auto parsed = restreamer("https://admin:s3cret@rs.local");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->http_base(), "https://rs.local");
  EXPECT_EQ(parsed->authorization(), "Basic YWRtaW46czNjcmV0");
  EXPECT_EQ(restreamer("http://rs.local")->authorization(), std::nullopt);
  EXPECT_EQ(restreamer("http://@rs.local")->authorization(), "Basic ");
  EXPECT_EQ(upstream_for("ftp://x", "rtsp-nope:").error().kind, Kind::BadScheme);
  EXPECT_EQ(upstream_for("http://x", "file:///etc").error().kind, Kind::RefusedSource);
}

TEST(CameraRelayRules, SourcesAndStreamsAreVettedByScheme) {
  const std::vector<std::pair<const char*, bool>> sources = {
      {"rtsp://cam/s", true}, {" RTSPX://cam ", true}, {"rtsps://", true},
      {"Http://cam/snap", true}, {"https://cam", true}, {"rtsp:/cam", false},
      {"file:///etc/passwd", false}, {"", false}, {"  ", false}, {"exec:rm", false},
  };
  for (const auto& [text, allowed] : sources) EXPECT_EQ(source_allowed(text), allowed) << text;
  const std::vector<std::pair<const char*, bool>> streams = {
      {"front door", true}, {"any/thing?at=all", true}, {"rtsp://cam", true},
      {"ffmpeg:cam#video=h264", false}, {"", false}, {" \t", false},
  };
  for (const auto& [text, allowed] : streams) EXPECT_EQ(stream_allowed(text), allowed) << text;
}

TEST(CameraRelayRules, SrcQueryPercentEncodesEveryByteButTheUnreservedOnes) {
  const auto r = *restreamer("http://rs");
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"front door", "src=front%20door"},
      {"rtsp://10.0.0.5:554/live_1.sdp~x-y", "src=rtsp%3A%2F%2F10.0.0.5%3A554%2Flive_1.sdp~x-y"},
      {"caf\xC3\xA9", "src=caf%C3%A9"},
      {" door ", "src=%20door%20"},
  };
  for (const auto& [text, query] : cases) EXPECT_EQ(r.src_query(text), query) << text;
  EXPECT_EQ(r.src_query("  ").error(), (RelayError{Kind::RefusedSource, {}}));
  EXPECT_EQ(r.media_socket("javascript:x").error().kind, Kind::RefusedSource);
}

TEST(CameraRelayRules, ErrorsReadAsTheirSentences) {
  EXPECT_EQ(RelayError{Kind::BadScheme}.message(), "the restreamer address must be http:// or https://");
  EXPECT_EQ(RelayError{Kind::BadAddress}.message(), "the restreamer address is not a valid URL");
  EXPECT_EQ(RelayError{Kind::RefusedSource}.message(),
            "a stream must be named, or be an rtsp://, rtsps:// or http(s):// address");
  EXPECT_EQ((RelayError{Kind::LoopbackPort, "Address already in use"}.message()),
            "could not open a loopback port: Address already in use");
}

}  // namespace camera_relay_test
