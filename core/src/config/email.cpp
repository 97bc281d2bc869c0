#include "config/email.hpp"

#include <nlohmann/json.hpp>

#include "util/try.hpp"
#include "util/utf8.hpp"

namespace corvanto::config {

Read<std::string> email_close_to(SQLite::Database& conn) {
  auto stored = TRY(value(conn, "email.closeTo"));
  return stored ? std::string(util::utf8::trim(*stored)) : std::string();
}

Read<std::optional<nlohmann::json>> email_transport(SQLite::Database& conn) {
  auto stored = TRY(value(conn, "email.transport"));
  if (!stored) return std::nullopt;
  auto transport = nlohmann::json::parse(*stored, nullptr, false);
  if (!transport.is_object()) return std::nullopt;
  return transport;
}

Read<std::optional<std::string>> email_service_url(SQLite::Database& conn) {
  const auto transport = TRY(email_transport(conn));
  if (!transport) return std::nullopt;
  const auto url = transport->find("url");
  if (url == transport->end() || !url->is_string()) return std::nullopt;
  return url->get<std::string>();
}

}  // namespace corvanto::config
