#pragma once
// The assistant's JSON-RPC 2.0 message layer: one received message in, one reply or nothing out.
// It keeps no session and knows nothing of HTTP or the database; the tools come through `Tools`.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace corvanto::agent::mcp {

using Json = nlohmann::json;

// One received message. An id of null counts as no id.
struct Incoming {
  std::string jsonrpc;
  std::optional<Json> id;
  std::string method;
  Json params;
};

// A reply to send, or nothing (notifications and silent refusals).
using Outcome = std::optional<Json>;

class Tools {
 public:
  virtual ~Tools() = default;
  // One tool description per tool the caller may use, as tools/list hands them out.
  virtual Json list() = 0;
  // The tool's value, or the failure message the assistant is shown.
  virtual std::expected<Json, std::string> call(const std::string& name, const Json& arguments) = 0;
};

// Reads one whole body as a message: a JSON object whose known members have their types, with no
// member repeated. The error is the reader's own text.
std::expected<Incoming, std::string> read_incoming(std::string_view body);

Json ok(Json id, Json result);
Json err(Json id, int code, std::string_view message);
Json tool_result(const Json& value);
Json tool_error(std::string message);

// Two spaces per level, one member or element a line; "{}" when the value cannot be written.
std::string pretty(const Json& value);

// What initialize tells the assistant before it reads anything.
const std::string& instructions();

inline constexpr std::string_view kLatestVersion = "2025-06-18";
// The protocol revisions this server answers to, newest first.
bool known_version(std::string_view version);

Outcome handle(const Incoming& message, Tools& tools, std::string_view version);

}  // namespace corvanto::agent::mcp
