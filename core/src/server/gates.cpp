// The answers every route builds on, and the gates in front of the device routes.
#include "server/internal.hpp"

namespace corvanto::server {

Response error_response(http::status status, std::string_view code, std::string_view message) {
  records::Json body{{"error", {{"code", std::string(code)}, {"message", std::string(message)}}}};
  return json_response(status, records::write_text(body));
}

Response internal_error() {
  return error_response(http::status::internal_server_error, "INTERNAL", "internal error");
}

Response json_response(http::status status, std::string body) {
  Response response{status, 11};
  response.set(http::field::content_type, "application/json");
  response.body() = std::move(body);
  return response;
}

Response plain_text(http::status status, std::string text) {
  Response response{status, 11};
  response.set(http::field::content_type, "text/plain; charset=utf-8");
  response.body() = std::move(text);
  return response;
}

Response empty_response(http::status status) { return Response{status, 11}; }

bool names_json(std::string_view content_type) {
  const auto semicolon = content_type.find(';');
  std::string media(util::utf8::trim_ascii(content_type.substr(0, semicolon)));
  media = util::utf8::ascii_lower(media);
  const auto slash = media.find('/');
  if (slash == std::string::npos) return false;
  const std::string_view type = std::string_view(media).substr(0, slash);
  const std::string_view subtype = std::string_view(media).substr(slash + 1);
  return type == "application" && (subtype == "json" || subtype.ends_with("+json"));
}

namespace {

// Finds where a JSON text stops being JSON, as a byte position from 1 (one past the end for a
// text that ends too soon).
struct NoValues : records::Json::json_sax_t {
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(string_t&) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) override {
    at = position;
    return false;
  }
  std::size_t at = 0;
};

}  // namespace

std::optional<Response> syntax_refusal(std::string_view text) {
  auto parsed = records::parse(text);
  if (parsed) return std::nullopt;
  std::string where;
  NoValues sax;
  if (!records::Json::sax_parse(text.begin(), text.end(), &sax) && sax.at > 0) {
    const std::size_t offset = std::min(sax.at - 1, text.size());
    const auto before = text.substr(0, offset);
    const auto newline = before.rfind('\n');
    const std::size_t line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    const std::size_t column = offset - (newline == std::string_view::npos ? 0 : newline + 1) + 1;
    where = fmt::format("{} at line {} column {}", parsed.error().message, line, column);
  } else {
    where = parsed.error().text();
  }
  return plain_text(http::status::bad_request, "Failed to parse the request body as JSON: " + where);
}

namespace {

// Header text as the gate takes it: printable ASCII, blanks and tabs included.
bool visible_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return c == '\t' || (c >= 0x20 && c <= 0x7e); });
}

Response missing_token() {
  return error_response(http::status::unauthorized, "UNAUTHENTICATED", "missing bearer token");
}

}  // namespace

Response refused_token() {
  return error_response(http::status::unauthorized, "UNAUTHENTICATED", "invalid or revoked device token");
}

Response rate_limited() {
  return error_response(http::status::too_many_requests, "RATE_LIMITED", "too many refused tokens from this address");
}

std::expected<Presented, Response> presented_token(const Request& request) {
  const std::string_view authorization = request[http::field::authorization];
  if (!visible_ascii(authorization) || !authorization.starts_with("Bearer ")) return std::unexpected(missing_token());
  Presented presented{std::string(authorization.substr(7)), std::nullopt};
  if (const auto found = request.find("X-Corvanto-Device"); found != request.end()) {
    const std::string_view value = found->value();
    if (!value.empty() && value.size() <= 64 && visible_ascii(value)) presented.claimed.emplace(value);
  }
  return presented;
}

Response token_refusal(Call& call, const Presented& presented) {
  if (call.peer) call.server.options.budget->record(call.peer->ip);
  if (!presented.claimed) return refused_token();
  auto known = call.engine().devices().device_ever_known(*presented.claimed);
  if (!known) {
    server_log()->error("device lookup failed: {}", known.error());
    return internal_error();
  }
  if (*known) return error_response(http::status::unauthorized, "DEVICE_REVOKED", "this device was revoked");
  return error_response(http::status::unauthorized, "DEVICE_UNKNOWN", "this master has never paired this device");
}

std::optional<Response> role_refusal(Gate gate, std::string_view role) {
  if (gate != Gate::device && gate != Gate::camera) return std::nullopt;
  if (role == "agent")
    return error_response(http::status::forbidden, "FORBIDDEN",
                          "an assistant reads through the agent endpoint, not through the device wire");
  if (gate == Gate::camera && role == "kiosk")
    return error_response(http::status::forbidden, "FORBIDDEN", "a kiosk does not see the cameras");
  return std::nullopt;
}

std::optional<Response> admit(Call& call, const Presented& presented, Gate gate) {
  if (auto spent = budget_spent(call)) return spent;
  // The role comes with the token, under one lock hold.
  auto found = call.engine().devices().authenticate_device_role(presented.token);
  if (!found) {
    server_log()->error("auth failed: {}", found.error());
    return internal_error();
  }
  if (!*found) return token_refusal(call, presented);
  if (auto refused = role_refusal(gate, (*found)->role)) return refused;
  call.device_id = std::move((*found)->device_id);
  if (gate == Gate::device || gate == Gate::camera) call.role = std::move((*found)->role);
  return std::nullopt;
}

std::optional<Response> budget_spent(const Call& call) {
  if (call.peer && !call.server.options.budget->allows(call.peer->ip)) return rate_limited();
  return std::nullopt;
}

asio::awaitable<std::expected<std::string, Response>> device_role_of(Call& call) {
  if (call.device_id.empty()) co_return std::unexpected(missing_token());
  auto engine = call.server.engine;
  auto pool_job_3 = [engine, id = call.device_id] { return engine->devices().device_role(id); };
  auto role = co_await on_pool(call.server, pool_job_3);
  if (!role) {
    server_log()->error("device role lookup failed: {}", role.error());
    co_return std::unexpected(internal_error());
  }
  if (!*role) co_return std::unexpected(refused_token());
  co_return std::move(**role);
}

}  // namespace corvanto::server
