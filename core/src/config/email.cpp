/*
 * Turns the stored texts of the e-mail settings into typed values. The parse functions need no
 * database: each parses its text as JSON and checks members one at a time, so one bad member does
 * not spoil the rest. The functions taking a connection fetch a stored text by its row key and,
 * for the sender and the transport, hand it to the matching parser. A broken text raises no error
 * in a parser; it ends as the default or as none.
 */
#include "config/email.hpp"
#include "config/rows.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "records/json_text.hpp"
#include "util/try.hpp"
#include "util/utf8.hpp"

namespace corvanto::config {
namespace {

using nlohmann::json;

// A member that is absent and one of another type, such as null or a number, both give none, so
// callers need a single fallback.
std::optional<std::string> text_of(const json& object, const char* name) {
  const auto found = object.find(name);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

// Each web mail service's own address, which belongs to the service; "mailgun" has two regions.
std::string service_base(std::string_view kind, std::string_view region) {
  if (kind == "resend") return "https://api.resend.com";
  if (kind == "sendgrid") return "https://api.sendgrid.com";
  if (kind == "postmark") return "https://api.postmarkapp.com";
  // Every kind without a branch above ends here, so a new service needs its own line before this
  // one.
  return region == "eu" ? "https://api.eu.mailgun.net" : "https://api.mailgun.net";
}

// The search compares these with a std::string, so it goes by content and by case: "SMTP" is not a
// known kind.
constexpr std::array kKinds{"smtp", "resend", "sendgrid", "postmark", "mailgun"};

}  // namespace

std::int64_t proposed_smtp_port(std::string_view security) {
  return security == "tls" ? 465 : security == "none" ? 25 : 587;
}

EmailSender parse_email_sender(std::string_view text) {
  EmailSender sender;
  const auto parsed = records::parse(text);
  if (!parsed || !parsed->is_object()) return sender;
  sender.from_name = text_of(*parsed, "fromName").value_or("");
  sender.from_address = text_of(*parsed, "fromAddress").value_or("");
  sender.reply_to = text_of(*parsed, "replyTo");
  sender.bcc = text_of(*parsed, "bcc");
  return sender;
}

std::optional<EmailTransport> parse_email_transport(std::string_view text) {
  const auto parsed = records::parse(text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const auto kind = text_of(*parsed, "kind");
  if (!kind || std::find(kKinds.begin(), kKinds.end(), *kind) == kKinds.end()) return std::nullopt;
  EmailTransport transport{.kind = *kind};
  if (*kind == "smtp") {
    transport.host = text_of(*parsed, "host").value_or("");
    // A security the sender does not know is kept, so that a send refuses it by name.
    transport.security = text_of(*parsed, "security").value_or("starttls");
    // The fallback below dereferences `security`, so that must be set first. A port counts only as
    // a JSON integer from 1 to 65535: with "tls", 0, 70000 or a quoted "587" all give 465.
    const auto port = parsed->find("port");
    if (port != parsed->end() && port->is_number_integer() && port->get<std::int64_t>() >= 1 &&
        port->get<std::int64_t>() <= 65535)
      transport.port = port->get<std::int64_t>();
    else
      transport.port = proposed_smtp_port(*transport.security);
    transport.username = text_of(*parsed, "username").value_or("");
    // Leaving here keeps `url`, `domain` and `region` none for SMTP, even when the text holds
    // them.
    return transport;
  }
  if (*kind == "mailgun") {
    transport.domain = text_of(*parsed, "domain").value_or("");
    transport.region = text_of(*parsed, "region").value_or("");
  }
  auto url = text_of(*parsed, "url");
  // A stored url of blanks or only slashes ends up empty here and so counts as not set.
  std::string base = url ? std::string(util::utf8::trim(*url)) : std::string();
  while (!base.empty() && base.back() == '/') base.pop_back();
  transport.url = base.empty() ? service_base(*kind, transport.region.value_or("")) : std::move(base);
  return transport;
}

EmailTemplates parse_email_templates(std::string_view text) {
  EmailTemplates templates;
  const auto parsed = records::parse(text);
  if (!parsed || !parsed->is_object()) return templates;
  for (const auto& [kind, languages] : parsed->items()) {
    if (!languages.is_object()) continue;
    // The entry is made before any wording is read, so a kind without a usable one still appears,
    // with an empty map.
    auto& kept = templates[kind];
    for (const auto& [language, wording] : languages.items()) {
      if (!wording.is_object()) continue;
      kept[language] = {text_of(wording, "subject").value_or(""), text_of(wording, "intro").value_or(""),
                        text_of(wording, "footer").value_or("")};
    }
  }
  return templates;
}

EmailDocuments parse_email_documents(std::string_view text) {
  EmailDocuments documents;
  const auto parsed = records::parse(text);
  if (!parsed || !parsed->is_object()) return documents;
  // A "false" in quotes is no boolean and is left out, which leaves that kind on.
  for (const auto& [kind, on] : parsed->items())
    if (on.is_boolean()) documents[kind] = on.get<bool>();
  return documents;
}

Read<EmailSender> email_sender(SQLite::Database& conn) {
  const auto stored = TRY(value(conn, row::email_sender.key));
  return stored ? parse_email_sender(*stored) : EmailSender{};
}

Read<std::optional<EmailTransport>> email_transport_settings(SQLite::Database& conn) {
  const auto stored = TRY(value(conn, row::email_transport.key));
  if (!stored) return std::nullopt;
  return parse_email_transport(*stored);
}

Read<std::string> email_close_to(SQLite::Database& conn) {
  auto stored = TRY(value(conn, row::email_close_to.key));
  return stored ? std::string(util::utf8::trim(*stored)) : std::string();
}

Read<std::string> email_attachment(SQLite::Database& conn) {
  auto stored = TRY(value(conn, row::email_attachment.key));
  return std::string(stored && *stored == "roll" ? "roll" : "page");
}

}  // namespace corvanto::config
