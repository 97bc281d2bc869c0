#pragma once
// The e-mail settings: each "email." document as one record, read leniently (what cannot be used
// falls back to its default, member by member), for the back end's own checks and for the pages,
// which ask for them through the settings read rather than parsing the stored texts themselves.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <SQLiteCpp/Database.h>
#include <nlohmann/json.hpp>

#include "config/store.hpp"
#include "records/codec.hpp"

namespace corvanto::config {

// "email.sender": who the venue's mail is from. Texts as stored; the composer trims them.
struct EmailSender {
  std::string from_name, from_address;
  std::optional<std::string> reply_to, bcc;
  bool operator==(const EmailSender&) const = default;
};
constexpr auto describe(records::Tag<EmailSender>) {
  using namespace records;
  using T = EmailSender;
  return record<T>("EmailSender", skip_unknown, field("fromName", &T::from_name).defaulted(),
                   field("fromAddress", &T::from_address).defaulted(), field("replyTo", &T::reply_to).omit_none(),
                   field("bcc", &T::bcc).omit_none());
}

// "email.transport": the one way mail leaves. `kind` is "smtp" or one of the web mail services
// ("resend", "sendgrid", "postmark", "mailgun"); the SMTP members only for "smtp", `domain` and
// `region` only for "mailgun". `url` is a web service's base address, its own unless the venue
// stored another: the saved key goes to that origin and nowhere else.
struct EmailTransport {
  std::string kind;
  std::optional<std::string> host;
  std::optional<std::int64_t> port;
  std::optional<std::string> security, username, domain, region, url;
  bool operator==(const EmailTransport&) const = default;
};
constexpr auto describe(records::Tag<EmailTransport>) {
  using namespace records;
  using T = EmailTransport;
  return record<T>("EmailTransport", skip_unknown, field("kind", &T::kind), field("host", &T::host).omit_none(),
                   field("port", &T::port).omit_none(), field("security", &T::security).omit_none(),
                   field("username", &T::username).omit_none(), field("domain", &T::domain).omit_none(),
                   field("region", &T::region).omit_none(), field("url", &T::url).omit_none());
}

// One kind's wording in one language; a blank member means the built-in one.
struct EmailTemplate {
  std::string subject, intro, footer;
  bool operator==(const EmailTemplate&) const = default;
};
constexpr auto describe(records::Tag<EmailTemplate>) {
  using namespace records;
  using T = EmailTemplate;
  return record<T>("EmailTemplate", skip_unknown, field("subject", &T::subject).defaulted(),
                   field("intro", &T::intro).defaulted(), field("footer", &T::footer).defaulted());
}

// "email.templates": kind → language → wording.
using EmailTemplates = std::map<std::string, std::map<std::string, EmailTemplate>>;
// "email.documents": kind → false switches e-mail off for that document; a kind not listed is on.
using EmailDocuments = std::map<std::string, bool>;

// The proposed SMTP port for a security: 465 for "tls", 25 for "none", 587 otherwise.
std::int64_t proposed_smtp_port(std::string_view security);

// The readings of the stored texts, as the settings read answers them.
EmailSender parse_email_sender(std::string_view text);
// None when the text is no object or names no known kind.
std::optional<EmailTransport> parse_email_transport(std::string_view text);
EmailTemplates parse_email_templates(std::string_view text);
EmailDocuments parse_email_documents(std::string_view text);

Read<EmailSender> email_sender(SQLite::Database& conn);
Read<std::optional<EmailTransport>> email_transport_settings(SQLite::Database& conn);

// "email.closeTo", trimmed: the one address a drawer-close report may go to; empty when unset.
Read<std::string> email_close_to(SQLite::Database& conn);
// "email.attachment": "roll" only as exactly that, else "page".
Read<std::string> email_attachment(SQLite::Database& conn);

}  // namespace corvanto::config
