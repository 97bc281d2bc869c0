/*
 * Turns a message record into MIME text plus an envelope, and carries it to a mail server in one
 * SMTP conversation. A caller runs build for the message and build_transport for the settings,
 * then hands both results to send, which does not check their text again. While send runs, libcurl
 * calls on_debug with the protocol traffic and give_message for the data, and both work on one
 * Conversation on send's stack. What that object recorded, together with libcurl's result code,
 * goes to classify, which picks between a retry and a refusal.
 */
#include "email/smtp.hpp"

#include <algorithm>
#include <cstring>
#include <sys/socket.h>
#include <ctime>
#include <memory>
#include <random>

#include <curl/curl.h>
#include <fmt/format.h>

#include "images/images.hpp"
#include "outbound/mail.hpp"
#include "outbound/rows.hpp"
#include "util/utf8.hpp"

namespace corvanto::app::email {

namespace {

constexpr std::string_view kThisMachine =
    "refused: the mail server is on this machine, and only the one under Settings → Email may be";
// Used when an attachment comes without a declared type; a declared but empty type is not replaced
// and fails in media_type.
constexpr std::string_view kDefaultAttachmentType = "application/pdf";

bool is_atext(unsigned char c) { return std::isalnum(c) || std::strchr("!#$%&'*+-/=?^_`{|}~", c) != nullptr; }

// Bytes from 0x80 up pass, so a UTF-8 user name is accepted. '@' is not an atom character, so an
// address with two of them fails here, as parse_mailbox splits at the last one.
bool is_dot_atom(std::string_view text) {
  if (text.empty() || text.front() == '.' || text.back() == '.') return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = text[i];
    if (c == '.') {
      // Reading one past i stays in range because a trailing dot was refused above.
      if (text[i + 1] == '.') return false;
    } else if (!is_atext(c) && c < 0x80) {
      return false;
    }
  }
  return true;
}

bool is_host_name(std::string_view text) {
  if (text.empty() || text.size() > 253) return false;
  std::size_t start = 0;
  // The bound is <= so that a trailing dot is seen: for "a." the second round starts at 2, finds
  // an empty label and refuses. Without a trailing dot, start ends at size + 1 and the loop stops.
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('.', start), text.size());
    const std::string_view label = text.substr(start, end - start);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    if (!std::all_of(label.begin(), label.end(), [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '_'; }))
      return false;
    start = end + 1;
  }
  return true;
}

// Checks the character set and asks for at least one colon; it does not parse the address. Dotted
// IPv4 is therefore not matched here, but its digit labels pass is_host_name.
bool is_ip_literal(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
    return std::isxdigit(c) || c == '.' || c == ':';
  }) && text.find(':') != std::string_view::npos;
}

struct Mailbox {
  std::string name;  // display name, unquoted; empty when none
  std::string address;
};

// Accepts a bare address or a name followed by the address in angle brackets. The label only names
// the field in the error sentence.
std::expected<Mailbox, std::string> parse_mailbox(std::string_view label, std::string_view input) {
  const auto fail = [&](std::string_view reason) {
    return std::unexpected(fmt::format("the {} address is not a valid address: {}", label, reason));
  };
  const std::string_view text = util::utf8::trim(input);
  // The name and address are later written into header lines, where a CR or LF would begin a new
  // header, so control characters are refused before anything is split.
  if (std::any_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; }))
    return fail("Invalid input");
  Mailbox box;
  std::string_view address = text;
  if (!text.empty() && text.back() == '>') {
    const std::size_t open = text.rfind('<');
    if (open == std::string_view::npos) return fail("Invalid input");
    std::string_view name = util::utf8::trim(text.substr(0, open));
    // Only the outer pair of quotes is taken off; a quote or angle bracket left inside refuses the
    // input. display_name puts quotes back where the header needs them.
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
    if (name.find_first_of("<>\"") != std::string_view::npos) return fail("Invalid input");
    box.name = std::string(name);
    address = text.substr(open + 1, text.size() - open - 2);
  }
  const std::size_t at = address.rfind('@');
  if (at == std::string_view::npos || address.find_first_of(" <>\t") != std::string_view::npos)
    return fail("Invalid input");
  const std::string_view user = address.substr(0, at);
  const std::string_view domain = address.substr(at + 1);
  if (!is_dot_atom(user)) return fail("Invalid email user");
  const bool literal = domain.size() > 2 && domain.front() == '[' && domain.back() == ']';
  if (!(literal ? is_ip_literal(domain.substr(1, domain.size() - 2)) || domain.substr(1).starts_with("IPv6:")
                : is_host_name(domain)))
    return fail("Invalid email domain");
  box.address = std::string(address);
  return box;
}

bool plain_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](unsigned char c) { return c >= 0x20 && c < 0x7F; });
}

std::string to_base64(std::string_view text) {
  return images::to_base64({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

// RFC 2047 encoded words, each whole UTF-8 characters and under 76 characters, folded.
std::string encoded_words(std::string_view text) {
  std::string out;
  std::size_t start = 0;
  while (start < text.size()) {
    // 45 bytes become 60 Base64 characters; with the 10 before and the 2 after, a word is 72 long.
    // If the cut falls inside a UTF-8 character, the loop below moves it back to that character's
    // first byte, since each encoded word has to decode by itself.
    std::size_t end = std::min(start + 45, text.size());
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    // The fold's leading space keeps the next word in the same header. Mail readers drop white
    // space between neighbouring encoded words, so the text joins up again without a gap.
    if (!out.empty()) out += "\r\n ";
    out += "=?utf-8?B?" + to_base64(text.substr(start, end - start)) + "?=";
    start = end;
  }
  return out;
}

// Header text: as it stands when plain ASCII and short, else encoded words.
std::string header_text(std::string_view text) {
  // Text with a line break is not plain ASCII here, so a subject holding CR or LF is encoded and
  // cannot add a header. The 900 leaves room for the header's name within the 998 characters a
  // mail line may have.
  if (plain_ascii(text) && text.size() <= 900) return std::string(text);
  return encoded_words(text);
}

std::string display_name(std::string_view name) {
  // Encoded words are not recognised inside quotes, so this case returns before any quoting.
  if (!plain_ascii(name)) return encoded_words(name);
  // Atoms and spaces may stand unquoted. A dot is not an atom character in is_atext, so "J. Smith"
  // goes out in quotes.
  const bool atoms = std::all_of(name.begin(), name.end(), [](unsigned char c) { return is_atext(c) || c == ' '; });
  if (atoms) return std::string(name);
  std::string quoted = "\"";
  for (char c : name) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

std::string mailbox_header(const Mailbox& box) {
  return box.name.empty() ? box.address : fmt::format("{} <{}>", display_name(box.name), box.address);
}

// Text with CRLF line ends; 7bit when it is plain ASCII in short lines, else Base64.
std::string text_part(std::string_view type, std::string_view text) {
  std::string lines;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The CR of a CRLF pair is dropped and its LF writes both characters, so a pair gives one line
    // end. A lone CR or a lone LF also becomes CRLF: "a\r\nb\rc" turns into three lines.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    if (text[i] == '\n' || text[i] == '\r') lines += "\r\n";
    else lines += text[i];
  }
  // 7bit allows neither a byte from 0x80 up nor a zero byte, and the loop below also checks that
  // no line exceeds 998 characters. One failure of either kind sends the whole part as Base64.
  bool seven_bit = std::all_of(lines.begin(), lines.end(), [](unsigned char c) { return c < 0x80 && c != 0; });
  for (std::size_t start = 0; seven_bit && start < lines.size();) {
    const std::size_t end = std::min(lines.find("\r\n", start), lines.size());
    seven_bit = end - start <= 998;
    start = end + 2;
  }
  std::string part = fmt::format("Content-Type: {}\r\n", type);
  // The added line end makes sure that the boundary multipart writes next starts on a line of its
  // own.
  if (seven_bit) return part + "Content-Transfer-Encoding: 7bit\r\n\r\n" + lines + "\r\n";
  return part + "Content-Transfer-Encoding: base64\r\n\r\n" + [&] {
    const std::string encoded = to_base64(text);
    std::string wrapped;
    for (std::size_t i = 0; i < encoded.size(); i += 76) wrapped += encoded.substr(i, 76) + "\r\n";
    return wrapped;
  }();
}

// Two 64-bit draws make 32 hex digits. The mark is not compared with the parts; it relies on being
// unlikely to occur in them. Base64 text cannot contain it, because '=' is never followed by '_'
// there. The generator is kept per thread, so no lock is needed.
std::string boundary() {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  return fmt::format("=_corvanto_{:016x}{:016x}", random(), random());
}

// Each part must bring its own headers, a blank line and a final CRLF, because the marks are
// written directly against it. The result has the same form, so build can nest one multipart in
// another, each with its own mark.
std::string multipart(std::string_view subtype, const std::vector<std::string>& parts) {
  const std::string mark = boundary();
  std::string out = fmt::format("Content-Type: multipart/{}; boundary=\"{}\"\r\n\r\n", subtype, mark);
  for (const auto& part : parts) out += fmt::format("--{}\r\n{}", mark, part);
  return out + fmt::format("--{}--\r\n", mark);
}

bool is_mime_token(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
    // The range test has to come first: strchr also finds a zero byte, at the end of its list.
    return c > 0x20 && c < 0x7F && std::strchr("()<>@,;:\\\"/[]?=", c) == nullptr;
  });
}

// type "/" subtype, then any ";" name "=" value; the reason a staff member reads otherwise.
std::expected<std::string, std::string> media_type(std::string_view text) {
  const std::size_t semicolon = std::min(text.find(';'), text.size());
  const std::string_view essence = util::utf8::trim_ascii(text.substr(0, semicolon));
  const std::size_t slash = essence.find('/');
  if (slash == std::string_view::npos) return std::unexpected("a media type is a type and a subtype joined by /");
  // The split is at the first slash and a token may not contain one, so "a/b/c" is refused by its
  // subtype "b/c". An empty side is refused too.
  if (!is_mime_token(essence.substr(0, slash)) || !is_mime_token(essence.substr(slash + 1)))
    return std::unexpected("the type or the subtype holds a character a media type cannot");
  std::string out(essence);
  std::string_view rest = semicolon < text.size() ? text.substr(semicolon + 1) : std::string_view();
  while (!rest.empty()) {
    const std::size_t next = std::min(rest.find(';'), rest.size());
    const std::string_view parameter = util::utf8::trim_ascii(rest.substr(0, next));
    const std::size_t equals = parameter.find('=');
    if (equals == std::string_view::npos || !is_mime_token(parameter.substr(0, equals)) ||
        !(is_mime_token(parameter.substr(equals + 1)) || parameter.substr(equals + 1).size() >= 2))
      return std::unexpected("a parameter is not a name and a value");
    // Keeps line breaks and other control characters in a parameter's value out of the header.
    if (!plain_ascii(parameter)) return std::unexpected("a parameter is not a name and a value");
    out += "; " + std::string(parameter);
    rest = next < rest.size() ? rest.substr(next + 1) : std::string_view();
  }
  return out;
}

// The file name as a quoted parameter when plain, else in RFC 2231 form.
std::string filename_parameter(std::string_view name) {
  if (plain_ascii(name) && name.find_first_of("\"\\") == std::string_view::npos)
    return fmt::format("filename=\"{}\"", name);
  std::string encoded = "filename*=utf-8''";
  for (unsigned char c : name) {
    if (std::isalnum(c) || std::strchr("!#$&+-.^_`|~", c)) encoded += static_cast<char>(c);
    else encoded += fmt::format("%{:02X}", c);
  }
  return encoded;
}

std::string mail_date() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  // Mail dates use English names whatever the locale; strftime would follow the process's locale.
  // The fixed +0000 is right only because the time is broken down as UTC.
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  return fmt::format("{}, {:02} {} {} {:02}:{:02}:{:02} +0000", kDays[utc.tm_wday], utc.tm_mday, kMonths[utc.tm_mon],
                     utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
}

// Makes an optional field that is absent, empty or only white space count as not given, so a form
// field left empty does not fail address parsing.
bool blank(const std::optional<std::string>& text) { return !text || util::utf8::trim(*text).empty(); }

}  // namespace

// The addresses are parsed first, and the first problem found is returned as a sentence with
// nothing composed. From and To are required; Reply-To and BCC are parsed only when they are not
// blank.
std::expected<Composed, std::string> build(const SmtpMessage& message) {
  auto from = parse_mailbox("From", message.from);
  if (!from) return std::unexpected(std::move(from.error()));
  auto to = parse_mailbox("To", message.to);
  if (!to) return std::unexpected(std::move(to.error()));
  std::optional<Mailbox> reply_to, bcc;
  if (!blank(message.reply_to)) {
    auto box = parse_mailbox("Reply-To", *message.reply_to);
    if (!box) return std::unexpected(std::move(box.error()));
    reply_to = std::move(*box);
  }
  if (!blank(message.bcc)) {
    auto box = parse_mailbox("BCC", *message.bcc);
    if (!box) return std::unexpected(std::move(box.error()));
    bcc = std::move(*box);
  }
  // In multipart/alternative a reader shows the last form it can handle, so the plain text must
  // come before the HTML. Without HTML the text is the only part of a multipart/mixed.
  std::string body =
      blank(message.html)
          ? multipart("mixed", {text_part("text/plain; charset=utf-8", message.text)})
          : multipart("alternative", {text_part("text/plain; charset=utf-8", message.text),
                                      text_part("text/html; charset=utf-8", *message.html)});
  // Both the content and a file name are needed; with just one of them the message is composed
  // without an attachment.
  if (message.attachment_base64 && message.attachment_filename) {
    const auto bytes = images::from_base64(*message.attachment_base64);
    if (!bytes) return std::unexpected("the attachment was not readable");
    const std::string declared(message.attachment_mime.value_or(std::string(kDefaultAttachmentType)));
    auto type = media_type(declared);
    if (!type) return std::unexpected(fmt::format("the attachment's type \"{}\" is not usable: {}", declared, type.error()));
    // Encoding the decoded bytes afresh means the caller's Base64 text never enters the message as
    // it came, and the lines can be cut at 76 characters.
    const std::string encoded = images::to_base64(*bytes);
    std::string attachment = fmt::format(
        "Content-Type: {}\r\nContent-Disposition: attachment; {}\r\nContent-Transfer-Encoding: base64\r\n\r\n", *type,
        filename_parameter(*message.attachment_filename));
    for (std::size_t i = 0; i < encoded.size(); i += 76) attachment += encoded.substr(i, 76) + "\r\n";
    // The finished body, with its own Content-Type header, becomes the first part of an outer
    // multipart/mixed, so the choice between text and HTML stays grouped apart from the
    // attachment.
    body = multipart("mixed", {std::move(body), std::move(attachment)});
  }
  Composed composed;
  composed.data = fmt::format("From: {}\r\nTo: {}\r\n", mailbox_header(*from), mailbox_header(*to));
  if (reply_to) composed.data += fmt::format("Reply-To: {}\r\n", mailbox_header(*reply_to));
  composed.data += fmt::format("Subject: {}\r\nDate: {}\r\nMIME-Version: 1.0\r\n", header_text(message.subject), mail_date());
  // No blank line goes in between: body begins with its own Content-Type header, which still
  // belongs to the message's headers, and brings the blank line after it.
  composed.data += body;
  composed.envelope_from = from->address;
  composed.recipients.push_back(to->address);
  // The blind copy appears only in the envelope. Writing it into the data would show it to the To
  // recipient.
  if (bcc) composed.recipients.push_back(bcc->address);
  return composed;
}

// Leaves may_be_this_machine at false; a caller with the saved server has to set it before calling
// send.
std::expected<Transport, std::string> build_transport(const SmtpConfig& config, const std::optional<std::string>& password) {
  Transport transport;
  transport.host = std::string(util::utf8::trim(config.host));
  if (transport.host.empty()) return std::unexpected("no SMTP host is configured");
  transport.port = config.port;
  if (config.security == "none") transport.security = Security::None;
  else if (config.security == "tls") transport.security = Security::Tls;
  else if (config.security == "starttls") transport.security = Security::StartTls;
  else return std::unexpected(fmt::format("unknown SMTP security \"{}\"", config.security));
  // The host goes into the connection's address: only a name or an address, so no text can
  // steer where the connection goes or who it logs in as.
  const bool literal = transport.host.find(':') != std::string::npos;
  // A colon selects the address check, so "mail.example.com:25" is refused for its letters instead
  // of being read as host and port. send later puts brackets around a host with a colon.
  if (!(literal ? is_ip_literal(transport.host) : is_host_name(transport.host))) {
    if (transport.security == Security::None)
      return std::unexpected(fmt::format("\"{}\" is not a host name or address", transport.host));
    return std::unexpected("TLS setup failed: invalid DNS name");
  }
  // Whether username is set decides if send expects a login. With a blank user name the password
  // is dropped; with a user name but no password, an empty one is used.
  if (!blank(config.username)) {
    transport.username = std::string(util::utf8::trim(*config.username));
    transport.password = password.value_or("");
  }
  return transport;
}

// The order of the tests matters: a missing login mechanism or failed STARTTLS is decided first,
// then the server's reply code, and libcurl's code only when no 4xx or 5xx reply was given. So a
// login refused with 535 reads as "permanent error (535)" and does not reach the
// CURLE_LOGIN_DENIED case.
SmtpFailure classify(const ClientFailure& failure) {
  const auto rejected = [](std::string message) { return SmtpFailure{"rejected", std::move(message)}; };
  const auto retryable = [&](std::string_view words) {
    return SmtpFailure{"retryable", failure.detail.empty() ? std::string(words) : fmt::format("{}: {}", words, failure.detail)};
  };
  if (failure.no_login_mechanism)
    return rejected("internal client error: No compatible authentication mechanism was found");
  if (failure.curl_code == CURLE_USE_SSL_FAILED) return rejected("internal client error: STARTTLS is not supported on this server");
  if (failure.reply_code >= 400 && failure.reply_code < 500)
    return {"retryable", fmt::format("transient error ({}): {}", failure.reply_code, failure.reply_text)};
  if (failure.reply_code >= 500 && failure.reply_code < 600)
    return rejected(fmt::format("permanent error ({}): {}", failure.reply_code, failure.reply_text));
  switch (failure.curl_code) {
    case CURLE_LOGIN_DENIED:  // no reply refused it: no mechanism offered was one we may use
      return rejected("internal client error: No compatible authentication mechanism was found");
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_GOT_NOTHING:
      return retryable("Connection error");
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
      return retryable("network error");
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_SHUTDOWN_FAILED:
      return retryable("tls error");
    // An unlisted code counts as retryable, so a message is given up only for a cause known to be
    // lasting.
    default:
      return retryable("response error");
  }
}

namespace {

// What the server said, line by line off libcurl's debug stream.
struct Conversation {
  // Received bytes that do not yet make a whole line; on_debug adds to it and cuts lines off its
  // front.
  std::string partial;
  std::vector<std::string> reply;  // the texts of the reply being read
  int last_code = 0;
  std::string last_text;
  bool expecting_ehlo = false;
  bool login_offered = false;  // PLAIN or LOGIN in the latest EHLO answer
  bool ehlo_answered = false;
  bool quitting = false;  // the closing QUIT's answer is not the message's
  bool wants_login = false;
  // Borrowed from send's caller; give_message reads its data from the offset in sent.
  const Composed* message = nullptr;
  std::size_t sent = 0;

  // Set when give_message aborts the upload, so that send can tell this abort from other failures.
  bool stopped_without_login = false;

  // Judged when the message is about to go: after the last EHLO (the one over TLS, with STARTTLS).
  bool no_login_mechanism() const { return wants_login && ehlo_answered && !login_offered; }

  // Collects lines until one has no '-' after its code, then judges the reply as a whole.
  // "250-mail.example.com", "250-STARTTLS", "250 AUTH PLAIN" after an EHLO give last_code 250, the
  // text "mail.example.com STARTTLS AUTH PLAIN" and login_offered true. Lines that do not start
  // with three digits are ignored.
  void line(std::string_view text) {
    if (text.size() < 3 || !std::all_of(text.begin(), text.begin() + 3, [](unsigned char c) { return std::isdigit(c); }))
      return;
    const bool more = text.size() > 3 && text[3] == '-';
    reply.emplace_back(util::utf8::trim(text.size() > 4 ? text.substr(4) : std::string_view()));
    if (more) return;
    const int code = std::stoi(std::string(text.substr(0, 3)));
    std::string joined;
    for (const auto& piece : reply) joined += (joined.empty() ? "" : " ") + piece;
    if (expecting_ehlo && code == 250) {
      // Starts afresh for each EHLO answer, because a server may offer other mechanisms once TLS
      // is up.
      login_offered = false;
      for (const auto& piece : reply) {
        std::string upper(piece);
        std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
        if ((upper.starts_with("AUTH ") || upper.starts_with("AUTH=")) &&
            (upper.find(" PLAIN") != std::string::npos || upper.find(" LOGIN") != std::string::npos ||
             upper.find("=PLAIN") != std::string::npos || upper.find("=LOGIN") != std::string::npos))
          login_offered = true;
      }
      ehlo_answered = true;
    }
    expecting_ehlo = false;
    reply.clear();
    // Returning before the two assignments keeps the reply to the message itself in last_text,
    // which send hands back on success.
    if (quitting) return;
    last_code = code;
    last_text = util::utf8::trim(joined);
  }
};

int on_debug(CURL*, curl_infotype type, char* data, size_t size, void* user) {
  auto& talk = *static_cast<Conversation*>(user);
  const std::string_view chunk(data, size);
  // Only protocol lines are looked at. The message's own bytes arrive under another type, so text
  // in a mail cannot pass for a command or a reply.
  if (type == CURLINFO_HEADER_OUT) {
    if (chunk.starts_with("EHLO ")) talk.expecting_ehlo = true;
    if (chunk.starts_with("QUIT")) talk.quitting = true;
  } else if (type == CURLINFO_HEADER_IN) {
    talk.partial += chunk;
    // A chunk may hold several lines or end in the middle of one. The view points into partial, so
    // the erase must come after the line has been handled.
    for (std::size_t end; (end = talk.partial.find('\n')) != std::string::npos;) {
      std::string_view line(talk.partial.data(), end);
      if (line.ends_with('\r')) line.remove_suffix(1);
      talk.line(line);
      talk.partial.erase(0, end + 1);
    }
  }
  return 0;
}

size_t give_message(char* buffer, size_t size, size_t count, void* user) {
  auto& talk = *static_cast<Conversation*>(user);
  // libcurl goes on without a login when the server offers none; the message must not.
  if (talk.no_login_mechanism()) {
    talk.stopped_without_login = true;
    return CURL_READFUNC_ABORT;
  }
  // Copies what fits and moves on: 40000 bytes through a 16384-byte buffer go as 16384, 16384 and
  // 7232. The next call returns 0, which tells libcurl that the message is complete.
  const size_t n = std::min(size * count, talk.message->data.size() - talk.sent);
  std::memcpy(buffer, talk.message->data.data() + talk.sent, n);
  talk.sent += n;
  return n;
}


}  // namespace

std::expected<SmtpSendResult, SmtpFailure> send(const Transport& transport, const Composed& message,
                                                std::chrono::seconds limit) {
  Conversation talk;
  talk.message = &message;
  talk.wants_login = transport.username.has_value();
  // An IPv6 address needs brackets in a URL, or its colons would run into the port's: "::1"
  // becomes "[::1]".
  const std::string host = transport.host.find(':') != std::string::npos ? "[" + transport.host + "]" : transport.host;
  outbound::MailExchange exchange{
      .url = fmt::format("{}://{}:{}", transport.security == Security::Tls ? "smtps" : "smtp", host, transport.port),
      .from = message.envelope_from,
      .recipients = message.recipients,
      .starttls = transport.security == Security::StartTls,
      .username = transport.username,
      .password = transport.password,
      .size = message.data.size(),
      .read = give_message,
      .read_data = &talk,
      .listen = on_debug,
      .listen_data = &talk};
  // Only the saved server may be on this machine; one a page names never is.
  const auto& row = transport.may_be_this_machine ? outbound::rows::kMailServer : outbound::rows::kNamedMailServer;
  const auto sent = outbound::send_mail(row, exchange, std::chrono::milliseconds(limit));
  // After a successful exchange the last recorded reply is the server's answer to the message, as
  // the one to QUIT is left out.
  if (sent.code == CURLE_OK) return SmtpSendResult{talk.last_text};
  if (sent.refused) return std::unexpected(SmtpFailure{"rejected", std::string(kThisMachine)});
  // Checked ahead of the reply codes, since libcurl reports just an abort here and the last reply
  // may well have been a success.
  if (talk.stopped_without_login)
    return std::unexpected(classify({static_cast<int>(sent.code), sent.error, 0, {}, true}));
  // A timeout after connecting gets its own sentence with the limit in it; one before that goes
  // through classify and reads as a connection error.
  if ((sent.code == CURLE_OPERATION_TIMEDOUT || sent.silent) && sent.connected)
    return std::unexpected(SmtpFailure{"retryable", fmt::format("the mail server did not finish within {}s", limit.count())});
  // A last reply below 400, such as a 250 before the line dropped, did not cause the failure. It
  // is passed on as 0, so classify goes by libcurl's code instead.
  const bool answered = talk.last_code >= 400;
  return std::unexpected(classify({static_cast<int>(sent.code), sent.error, answered ? talk.last_code : 0,
                                   answered ? talk.last_text : std::string(), false}));
}

}  // namespace corvanto::app::email
