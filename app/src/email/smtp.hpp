#pragma once
// Sending one e-mail through the venue's own mail server: the message composed here (MIME,
// headers encoded, the one attachment in Base64), one SMTP connection per call over libcurl,
// and the server's replies read off libcurl's debug stream to tell a retry from a refusal.
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "records/codec.hpp"

namespace corvanto::app::email {

struct SmtpConfig {
  std::string host;
  std::uint16_t port = 0;
  std::string security;  // "none", "tls" or "starttls"
  std::optional<std::string> username;
  bool operator==(const SmtpConfig&) const = default;
};

constexpr auto describe(records::Tag<SmtpConfig>) {
  using R = SmtpConfig;
  using records::field;
  return records::record<R>("SmtpConfig", records::skip_unknown, field("host", &R::host), field("port", &R::port),
                            field("security", &R::security), field("username", &R::username));
}

struct SmtpMessage {
  std::string from;
  std::string to;
  std::optional<std::string> reply_to;
  std::optional<std::string> bcc;
  std::string subject;
  std::string text;
  std::optional<std::string> html;
  std::optional<std::string> attachment_filename;
  std::optional<std::string> attachment_mime;
  std::optional<std::string> attachment_base64;
  bool operator==(const SmtpMessage&) const = default;
};

constexpr auto describe(records::Tag<SmtpMessage>) {
  using R = SmtpMessage;
  using records::field;
  return records::record<R>("SmtpMessage", records::skip_unknown, field("from", &R::from), field("to", &R::to),
                            field("replyTo", &R::reply_to), field("bcc", &R::bcc), field("subject", &R::subject),
                            field("text", &R::text), field("html", &R::html),
                            field("attachmentFilename", &R::attachment_filename),
                            field("attachmentMime", &R::attachment_mime),
                            field("attachmentBase64", &R::attachment_base64));
}

struct SmtpSendResult {
  std::string message;
  bool operator==(const SmtpSendResult&) const = default;
};

constexpr auto describe(records::Tag<SmtpSendResult>) {
  using R = SmtpSendResult;
  using records::field;
  return records::record<R>("SmtpSendResult", records::skip_unknown, field("message", &R::message));
}

// What the page's sender records: "rejected" when the same settings and message cannot
// succeed, "retryable" otherwise.
struct SmtpFailure {
  std::string kind;
  std::string message;
  bool operator==(const SmtpFailure&) const = default;
};

struct Composed {
  std::string data;  // headers and MIME body, CRLF lines, no Bcc header
  std::string envelope_from;
  std::vector<std::string> recipients;  // To, then the blind copy
};

enum class Security { None, Tls, StartTls };

struct Transport {
  std::string host;
  std::uint16_t port = 0;
  Security security = Security::StartTls;
  std::optional<std::string> username;  // none: no login
  std::string password;
  // Only the mail server the venue saved may be on this machine: a page must not steer a
  // connection to the program's own loopback doors.
  bool may_be_this_machine = false;
};

inline constexpr std::chrono::seconds kSendLimit{60};

std::expected<Composed, std::string> build(const SmtpMessage& message);
std::expected<Transport, std::string> build_transport(const SmtpConfig& config, const std::optional<std::string>& password);

// What went wrong as libcurl saw it: its result code and error text, and the last reply the
// server sent (its code, 0 when none, and its lines' texts joined).
struct ClientFailure {
  int curl_code = 0;
  std::string detail;
  int reply_code = 0;
  std::string reply_text;
  bool no_login_mechanism = false;  // a login is set up but neither PLAIN nor LOGIN was offered
};
SmtpFailure classify(const ClientFailure& failure);

// The whole conversation, given up after `limit`.
std::expected<SmtpSendResult, SmtpFailure> send(const Transport& transport, const Composed& message,
                                                std::chrono::seconds limit = kSendLimit);

}  // namespace corvanto::app::email
