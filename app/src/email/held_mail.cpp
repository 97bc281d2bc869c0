/*
 * Rebuilds an SmtpMessage from the JSON text of a stored mail. Only two things are demanded, a
 * JSON object and a subject that is a string; other members that are missing or of the wrong type
 * turn into empty text or none.
 */
#include "email/held_mail.hpp"

#include <nlohmann/json.hpp>

#include "util/utf8.hpp"

namespace corvanto::app::email {

namespace {

using Json = nlohmann::json;

// A member's text, none when the member is missing or not text.
std::optional<std::string> text_at(const Json& object, std::string_view key) {
  if (!object.is_object()) return std::nullopt;
  const auto at = object.find(key);
  if (at == object.end() || !at->is_string()) return std::nullopt;
  return at->get<std::string>();
}

std::optional<std::string> address_at(const Json& object, std::string_view key) {
  if (!object.is_object()) return std::nullopt;
  const auto at = object.find(key);
  return at == object.end() ? std::nullopt : text_at(*at, "address");
}

// Blank text counts as absent; other text is passed on untrimmed.
std::optional<std::string> unless_blank(const std::optional<std::string>& text) {
  if (!text || util::utf8::trim(*text).empty()) return std::nullopt;
  return text;
}

// A missing member answers a static null, so the reference outlives the call and text_at finds
// nothing in it.
const Json& member(const Json& object, std::string_view key) {
  static const Json none;
  if (!object.is_object()) return none;
  const auto at = object.find(key);
  return at == object.end() ? none : *at;
}

}  // namespace

std::string mailbox(std::string_view name, std::string_view address) {
  const std::string trimmed(util::utf8::trim(name));
  if (trimmed.empty()) return std::string(address);
  std::string shown = trimmed;
  if (trimmed.find_first_of("\",;:<>@[]") != std::string::npos) {
    shown = "\"";
    for (char c : trimmed) {
      if (c == '\\' || c == '"') shown += '\\';
      shown += c;
    }
    shown += '"';
  }
  return shown + " <" + std::string(address) + ">";
}

std::optional<SmtpMessage> held_mail(const std::string& stored, const std::optional<std::string>& attachment_base64) {
  // With exceptions off, unreadable text gives a discarded value, which fails the is_object test
  // below.
  const Json message = Json::parse(stored, nullptr, false);
  // An empty subject still counts as one.
  const auto subject = text_at(message, "subject");
  if (!message.is_object() || !subject) return std::nullopt;
  const Json& from = member(message, "from");
  const Json& attachment = member(message, "attachment");
  SmtpMessage held;
  held.from = mailbox(text_at(from, "name").value_or(""), text_at(from, "address").value_or(""));
  held.to = address_at(message, "to").value_or("");
  held.reply_to = address_at(message, "replyTo");
  held.bcc = address_at(message, "bcc");
  held.subject = *subject;
  held.text = text_at(message, "text").value_or("");
  held.html = unless_blank(text_at(message, "html"));
  held.attachment_filename = unless_blank(text_at(attachment, "filename"));
  held.attachment_mime = unless_blank(text_at(attachment, "mime"));
  held.attachment_base64 = attachment_base64;
  return held;
}

}  // namespace corvanto::app::email
