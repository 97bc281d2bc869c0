#pragma once
// The mail an outbox row holds, in the form its sender hands to the SMTP command: what a window
// with nobody signed in may still send, since the outbox took it from someone who was.
#include <optional>
#include <string>

#include "email/smtp.hpp"

namespace corvanto::app::email {

// The name and address as one mailbox: the bare address without a name, a name with a special
// character quoted.
std::string mailbox(std::string_view name, std::string_view address);

// The stored message (the outbox's JSON text) and its attachment in Base64 as the sender reads
// them; none when the text is not a message with a subject.
std::optional<SmtpMessage> held_mail(const std::string& stored, const std::optional<std::string>& attachment_base64);

}  // namespace corvanto::app::email
