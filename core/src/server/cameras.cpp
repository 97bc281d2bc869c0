// The camera routes: a camera's newest still, the ticket and WebRTC routes of its live stream,
// and the ticketed media socket that relays the master's restreamer to a paired display.
#include <boost/asio/detached.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <fmt/format.h>

#include "camera_relay/camera_relay.hpp"
#include "camera_relay/pump.hpp"
#include "client/lan_client.hpp"
#include "server/internal.hpp"

namespace corvanto::server {
namespace {

namespace websocket = beast::websocket;

constexpr std::size_t kDisplayMessageLimit = 1024 * 1024;
constexpr auto kOfferLimit = std::chrono::seconds(15);

Response not_a_stream() {
  return error_response(http::status::bad_request, "STREAM", "a camera stream is named by its registry id");
}
Response restreamer_unusable() {
  return error_response(http::status::bad_gateway, "RESTREAMER", "the restreamer address is not usable");
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The path segment percent-decoded, or none when it does not decode to text.
std::optional<std::string> decoded(std::string_view segment) {
  std::string out;
  for (std::size_t i = 0; i < segment.size(); ++i) {
    if (segment[i] != '%') {
      out.push_back(segment[i]);
      continue;
    }
    if (i + 2 >= segment.size()) return std::nullopt;
    const int high = hex_digit(segment[i + 1]);
    const int low = hex_digit(segment[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  if (!util::utf8::valid(out)) return std::nullopt;
  return out;
}

std::expected<std::string, Response> camera_key(const Call& call) {
  auto key = decoded(call.param);
  if (!key) return std::unexpected(plain_text(http::status::bad_request, "Invalid URL: the path does not decode"));
  return std::move(*key);
}

// Header text as HTTP carries it: visible ASCII and tabs, nothing that could end the line.
bool header_text(std::string_view value) {
  return std::all_of(value.begin(), value.end(), [](char c) { return c == '\t' || (c >= 0x20 && c < 0x7f); });
}

// The one "ticket" of the query, or the reader's own refusal.
std::expected<std::string, Response> ticket_of(std::string_view target) {
  const auto mark = target.find('?');
  std::optional<std::string> ticket;
  if (mark != std::string_view::npos) {
    std::string_view query = target.substr(mark + 1);
    while (!query.empty()) {
      const auto amp = query.find('&');
      const std::string_view pair = query.substr(0, amp);
      query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
      const auto eq = pair.find('=');
      if (pair.substr(0, eq) != "ticket") continue;
      if (ticket)
        return std::unexpected(
            plain_text(http::status::bad_request, "Failed to deserialize query string: duplicate field `ticket`"));
      auto value = decoded(eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1));
      if (!value)
        return std::unexpected(plain_text(http::status::bad_request, "Failed to deserialize query string: ticket"));
      ticket = std::move(*value);
    }
  }
  if (!ticket)
    return std::unexpected(
        plain_text(http::status::bad_request, "Failed to deserialize query string: missing field `ticket`"));
  return std::move(*ticket);
}

}  // namespace

asio::awaitable<Response> get_frame(Call& call) {
  auto key = camera_key(call);
  if (!key) co_return std::move(key.error());
  const auto still = call.engine().cameras().frames().take(*key);
  if (!still) co_return empty_response(http::status::no_content);
  if (!header_text(still->content_type))
    co_return plain_text(http::status::internal_server_error, "the still's content type is not a header value");
  Response response{http::status::ok, 11};
  response.set(http::field::content_type, still->content_type);
  response.set("x-frame-age-ms", std::to_string(still->age_ms));
  response.set(http::field::cache_control, "no-store");
  response.body() = std::move(still->bytes);
  co_return response;
}

asio::awaitable<Response> get_camera_stream(Call& call) {
  auto key = camera_key(call);
  if (!key) co_return std::move(key.error());
  if (!camera_relay::stream_allowed(*key)) co_return not_a_stream();
  auto& streams = call.engine().cameras().live_streams();
  if (!streams.want(*key)) co_return json_response(http::status::ok, R"({"ready":false})");
  co_return json_response(http::status::ok, fmt::format(R"({{"ready":true,"ticket":"{}"}})", streams.issue_ticket(*key)));
}

asio::awaitable<Response> post_camera_webrtc(Call& call) {
  auto key = camera_key(call);
  if (!key) co_return std::move(key.error());
  if (!camera_relay::stream_allowed(*key)) co_return not_a_stream();
  const auto base = call.engine().cameras().live_streams().want(*key);
  if (!base) co_return error_response(static_cast<http::status>(425), "NOT_READY", "that camera is not prepared yet");
  const auto restreamer = camera_relay::restreamer(*base);
  const auto query = restreamer ? restreamer->src_query(*key) : std::unexpected(restreamer.error());
  if (!query) {
    server_log()->warn("camera {}: {}", util::log_safe(*key), query.error().message());
    co_return restreamer_unusable();
  }
  client::Request offer;
  offer.method = "POST";
  offer.path = "/api/webrtc?" + *query;
  offer.body = call.request.body();
  offer.headers.emplace_back("Content-Type", "application/sdp");
  if (auto authorization = restreamer->authorization()) offer.headers.emplace_back("Authorization", *authorization);
  offer.limit = kOfferLimit;
  // The master's restreamer runs beside it over plain HTTP; no TLS settings are kept for another.
  auto answer = co_await client::exchange(restreamer->http_base(), nullptr, std::move(offer));
  const auto* answered = std::get_if<client::Answered>(&answer);
  if (!answered) {
    const auto* failed = std::get_if<client::NotDelivered>(&answer);
    server_log()->warn("restreamer unreachable: {}",
                       failed ? failed->error : std::get<client::NoAnswer>(answer).error);
    co_return error_response(http::status::bad_gateway, "RESTREAMER", "the restreamer did not answer");
  }
  if (answered->status < 200 || answered->status > 299) {
    server_log()->warn("restreamer refused an offer: {}", answered->status);
    co_return error_response(http::status::bad_gateway, "RESTREAMER", "the restreamer refused the offer");
  }
  co_return plain_text(http::status::ok, util::utf8::lossy(answered->body));
}

// The display speaks the restreamer's text messages and receives its media; what it sends as
// binary is dropped, and the relay ends by dropping both connections.
asio::awaitable<void> relay_display(std::shared_ptr<camera_relay::Socket> ws,
                                    Request upgrade, camera_relay::Upstream upstream, std::string key) {
  ws->read_message_max(kDisplayMessageLimit);
  ws->write_buffer_bytes(camera_relay::kRelayBuffer);
  if (co_await ws->accept(upgrade)) co_return;
  ws->tcp().expires_never();
  const camera_relay::RelayLimits limits;
  auto source = co_await camera_relay::dial(co_await asio::this_coro::executor, std::move(upstream), limits);
  if (!source) {
    server_log()->warn("could not reach the restreamer for {}: {}", util::log_safe(key), source.error());
    ws->tcp().expires_after(camera_relay::kCloseLimit);
    co_await ws->close(websocket::close_reason{});
    co_return;
  }
  co_await camera_relay::pump(*ws, **source, limits, camera_relay::PumpRules{.viewer_binary = false, .close_frames = false});
}

asio::awaitable<std::optional<Response>> serve_camera_socket(Server::State& server, std::shared_ptr<Connection> connection,
                                                             ByteStream& stream,
                                                             beast::flat_buffer& buffer, Parser& parser, Call& call) {
  auto key = camera_key(call);
  if (!key) co_return std::move(key.error());
  auto ticket = ticket_of(call.request.target());
  if (!ticket) co_return std::move(ticket.error());
  if (!parser.is_done()) {
    beast::error_code ec;
    co_await read_rest(stream, buffer, parser, ec);
    if (ec) throw beast::system_error(ec);
  }
  if (!websocket::is_upgrade(parser.get()))
    co_return plain_text(http::status::upgrade_required, "Connection header did not include 'upgrade'");
  if (!camera_relay::stream_allowed(*key)) co_return not_a_stream();
  const auto base = server.engine->cameras().live_streams().redeem(*ticket, *key);
  if (!base) co_return error_response(http::status::unauthorized, "UNAUTHORIZED", "invalid or spent ticket");
  auto upstream = camera_relay::upstream_for(*base, *key);
  if (!upstream) {
    server_log()->warn("camera {}: {}", util::log_safe(*key), upstream.error().message());
    co_return restreamer_unusable();
  }
  auto ws = std::make_shared<camera_relay::Socket>(std::move(*stream.tls()));
  connection->close = [raw = ws.get()] { raw->drop(); };
  try {
    co_await relay_display(ws, parser.release(), std::move(*upstream), std::move(*key));
  } catch (const beast::system_error&) {
    // a dropped connection ends the relay quietly
  }
  connection->close = nullptr;
  ws->drop();
  co_return std::nullopt;
}

}  // namespace corvanto::server
