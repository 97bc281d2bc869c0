#include "probe/probe.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "records/json_text.hpp"
#include "tls/identity.hpp"
#include "util/utf8.hpp"

namespace corvanto::probe {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

std::uint32_t elapsed_since(Clock::time_point start) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  // Values beyond 32 bits stop at the maximum instead of wrapping round to a small time.
  return ms < 0 ? 0u : ms > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<std::uint32_t>(ms);
}

std::string peer_fingerprint(SSL* ssl) {
  // This call takes a reference of its own, released by X509_free below. i2d_X509 allocates the
  // buffer because der starts null, so that is freed here as well. An empty result means there was
  // no certificate or it could not be encoded.
  X509* cert = SSL_get1_peer_certificate(ssl);
  if (!cert) return {};
  unsigned char* der = nullptr;
  const int length = i2d_X509(cert, &der);
  std::string fingerprint;
  if (length > 0) fingerprint = tls::fingerprint_of_der(std::string_view(reinterpret_cast<char*>(der), length));
  OPENSSL_free(der);
  X509_free(cert);
  return fingerprint;
}

// A body that is no object, a missing member and a member that is not a string all give empty
// text, which probe_master takes as no master: {"masterDeviceId": 7} counts as having no id.
std::string member_text(const records::Json& body, const char* key) {
  if (!body.is_object()) return {};
  const auto it = body.find(key);
  return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

template <class Stream>
asio::awaitable<void> ask_over(Stream& stream, const HostPort& where, Clock::time_point deadline,
                               std::expected<Identity, std::string>& out) {
  http::request<http::empty_body> req{http::verb::get, "/v1/identity", 11};
  req.set(http::field::host, where.host);
  req.set(http::field::connection, "close");
  // The deadline is a point in time, not a duration, so whatever connecting took is already gone
  // from what the request and reply may use.
  beast::get_lowest_layer(stream).expires_at(deadline);
  co_await http::async_write(stream, req, asio::use_awaitable);
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  // A longer body makes the read throw, and ask turns that into the error text.
  parser.body_limit(64 * 1024);
  co_await http::async_read(stream, buffer, parser, asio::use_awaitable);
  const auto& res = parser.get();
  // Redirects are not followed: a 302 ends as "status 302".
  if (res.result_int() < 200 || res.result_int() > 299) {
    out = std::unexpected(fmt::format("status {}", res.result_int()));
    co_return;
  }
  auto body = records::parse(res.body());
  if (!body) {
    out = std::unexpected("the identity answer is not JSON");
    co_return;
  }
  // The certificate is left out because this function serves plain and TLS streams alike; ask
  // fills it in afterwards.
  out = Identity{member_text(*body, "masterDeviceId"), std::nullopt};
}

// The URL and host are taken by value, so they live in the coroutine's frame. io and out are
// references and must outlive the coroutine, which ask_identity ensures by running io to the end
// before it returns.
asio::awaitable<void> ask(asio::io_context& io, std::string url, HostPort where, Clock::time_point deadline,
                          std::expected<Identity, std::string>& out) {
  try {
    tcp::resolver resolver(io);
    beast::tcp_stream plain(io);
    plain.expires_at(deadline);
    const auto found = co_await resolver.async_resolve(where.host, std::to_string(where.port), asio::use_awaitable);
    co_await plain.async_connect(found, asio::use_awaitable);
    if (url.starts_with("http://")) {
      co_await ask_over(plain, where, deadline, out);
      co_return;
    }
    asio::ssl::context ctx(asio::ssl::context::tls_client);
    // Certificate chains are not checked, so the handshake also completes with a self-signed one.
    // What ties the answer to a device is the fingerprint read below, which probe_master compares
    // with the pin when it has one.
    ctx.set_verify_mode(asio::ssl::verify_none);
    beast::ssl_stream<beast::tcp_stream> secure(std::move(plain), ctx);
    SSL_set_tlsext_host_name(secure.native_handle(), where.host.c_str());
    co_await secure.async_handshake(asio::ssl::stream_base::client, asio::use_awaitable);
    const std::string fingerprint = peer_fingerprint(secure.native_handle());
    co_await ask_over(secure, where, deadline, out);
    // An error already in out stays as it is, and a missing fingerprint leaves cert_sha256 none.
    if (out && !fingerprint.empty()) out->cert_sha256 = fingerprint;
  } catch (const beast::system_error& e) {
    out = std::unexpected("http: " + e.code().message());
  } catch (const std::exception& e) {
    out = std::unexpected(std::string(e.what()));
  }
}

}  // namespace

std::string probe_address(std::string_view typed) {
  std::string_view rest = util::utf8::trim(typed);
  while (rest.starts_with("http://")) rest.remove_prefix(7);
  while (rest.starts_with("https://")) rest.remove_prefix(8);
  while (rest.ends_with('/')) rest.remove_suffix(1);
  return "https://" + std::string(rest);
}

std::expected<Identity, std::string> ask_identity(const std::string& master_url, std::chrono::milliseconds budget) {
  const auto where = host_port(master_url);
  if (!where) return std::unexpected("the address names no host");
  asio::io_context io;
  std::expected<Identity, std::string> out = std::unexpected(std::string("no answer in time"));
  asio::co_spawn(io, ask(io, master_url, *where, Clock::now() + budget, out), asio::detached);
  io.run();
  return out;
}

MasterProbe probe_master(const std::string& master_url, const std::optional<std::string>& pin,
                         std::chrono::milliseconds budget, const IdentityAsk& ask_for) {
  const auto start = Clock::now();
  const auto where = host_port(master_url);
  if (!where) return MasterProbe{ProbeAnswer::unreachable, std::nullopt, 0};

  // The connection alone, within the budget.
  asio::io_context io;
  tcp::resolver resolver(io);
  tcp::socket socket(io);
  asio::steady_timer deadline(io, start + budget);
  beast::error_code connected = asio::error::timed_out;
  bool done = false;
  resolver.async_resolve(where->host, std::to_string(where->port),
                         [&](beast::error_code ec, const tcp::resolver::results_type& found) {
                           if (ec) {
                             connected = ec;
                             done = true;
                             // The pending timer would otherwise keep io.run() going until the
                             // whole budget had passed; the same holds after the connection
                             // attempt.
                             deadline.cancel();
                             return;
                           }
                           // The found endpoints are tried in turn, so on failure ec2 is the error
                           // of the last one, and that decides between refused and unreachable.
                           asio::async_connect(socket, found, [&](beast::error_code ec2, const tcp::endpoint&) {
                             connected = ec2;
                             done = true;
                             deadline.cancel();
                           });
                         });
  deadline.async_wait([&](beast::error_code ec) {
    // A cancelled timer arrives here with an error. The done test covers a timer that had already
    // expired when the connection finished, so a good socket is not closed.
    if (ec || done) return;
    resolver.cancel();
    beast::error_code ignored;
    socket.close(ignored);
  });
  io.run();
  if (!done || connected) {
    const bool refused = done && connected == asio::error::connection_refused;
    return MasterProbe{refused ? ProbeAnswer::refused : ProbeAnswer::unreachable, std::nullopt, elapsed_since(start)};
  }
  beast::error_code ignored;
  socket.close(ignored);

  // Connecting may have used up the budget, so the rest is held at 0 or above: with 3000 ms and
  // 800 spent, 2200 are left.
  const auto left = std::max(std::chrono::milliseconds(0),
                             budget - std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start));
  const auto identity = ask_for(master_url, left);
  // A failed ask or an empty device id leaves this value. Without a pin a non-empty id is enough;
  // with one, the certificate must match it, and an answer that carries no certificate counts as
  // another device. Letter case in the two fingerprints does not matter.
  ProbeIdentity seen = ProbeIdentity::not_a_master;
  if (identity && !identity->master_device_id.empty()) {
    if (!pin)
      seen = ProbeIdentity::paired_master;
    else if (!identity->cert_sha256)
      seen = ProbeIdentity::other_device;
    else
      seen = util::utf8::ascii_lower(*identity->cert_sha256) == util::utf8::ascii_lower(*pin) ? ProbeIdentity::paired_master
                                                                                            : ProbeIdentity::other_device;
  }
  // The answer part speaks of the connection alone, so it stays "answers" even when the identity
  // request failed.
  return MasterProbe{ProbeAnswer::answers, seen, elapsed_since(start)};
}

}  // namespace corvanto::probe
