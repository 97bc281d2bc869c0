// The SMTP sender against real mail servers (aiosmtpd) on loopback, one server per case: the
// message as composed, the security and login the settings ask for, and how each failure is
// told apart for the outbox.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "email/smtp.hpp"
#include "images/images.hpp"
#include "master_fixture.hpp"
#include "python_peer.hpp"

namespace {

namespace email = corvanto::app::email;
using Json = nlohmann::json;

// Runs the mail composer and sender, first called directly and then through the application's
// dispatcher, and compares results with what a throwaway SMTP server process recorded. In the
// direct cases a message passes through build, build_transport and send, and the first step to
// fail decides the error. A test starts a peer, sends to its port, then stops it to read its
// record of messages and logins, so checks on the record come after the sending. The build tests
// need no peer, while the saved-password tests put the server settings and outbox rows in the
// database and vary the request against them.
constexpr const char* kUser = "waiter@venue.test";
// The space is part of the value: the login records are compared with this exact text.
constexpr const char* kPassword = "s3cret pass";

// Asked of the interpreter the peers run under, which may not be the first on PATH.
bool have_aiosmtpd() { return std::system("/usr/bin/python3 -c 'import aiosmtpd' 2>/dev/null") == 0; }

// One server for one case, stopped (and its record read) when the test asks or at the end.
class SmtpPeer {
 public:
  explicit SmtpPeer(const std::string& which)
      : scratch_(fresh_scratch()), peer_("smtp_peer.py", {which, scratch_.string()}, "the SMTP peer"), facts_(peer_.facts()) {}
  // The process is finished before its folder is removed. The error_code overload keeps a failed
  // removal from throwing out of the destructor.
  ~SmtpPeer() {
    stop();
    std::error_code ignored;
    std::filesystem::remove_all(scratch_, ignored);
  }
  int port() const { return facts_["port"].get<int>(); }
  // Gives an empty string when the server reported no certificate authority, which callers take as
  // the sign to leave SSL_CERT_FILE alone.
  std::string ca() const { return facts_["ca"].is_string() ? facts_["ca"].get<std::string>() : std::string(); }
  // What the server took: {"messages": [...], "logins": [...]}.
  const Json& stop() {
    // The first call ends the process and keeps its record; later calls, the destructor's
    // included, return that same record. A test may therefore call stop() twice on one peer, but
    // references into the record die with the peer.
    if (!stopped_) {
      // With exceptions turned off, output that is not JSON becomes a discarded value instead of a
      // throw, which matters because the destructor also comes through here.
      record_ = Json::parse(peer_.finish(), nullptr, false);
      stopped_ = true;
    }
    return record_;
  }

 private:
  static std::filesystem::path fresh_scratch() {
    // The process id keeps parallel test processes apart and the counter keeps peers within one
    // process apart: for process 4321 the first two folders end in 4321-0 and 4321-1.
    auto folder = std::filesystem::temp_directory_path() / fmt::format("corvanto-smtp-{}-{}", ::getpid(), counter_++);
    std::filesystem::create_directories(folder);
    return folder;
  }
  static inline int counter_ = 0;
  // Members are initialised in the order declared here, and the constructor relies on it: the
  // folder must exist before the peer is given its path, and the facts are read from the running
  // peer.
  std::filesystem::path scratch_;
  corvanto::test::PythonPeer peer_;
  Json facts_, record_;
  bool stopped_ = false;
};

// The test CA stands in for the system's authorities while a case runs.
class TrustOnly {
 public:
  explicit TrustOnly(const std::string& bundle) {
    // The old value is copied before setenv, since the pointer from getenv may no longer be valid
    // afterwards. The change holds for the whole process until the destructor runs.
    if (const char* old = std::getenv("SSL_CERT_FILE")) old_ = old;
    ::setenv("SSL_CERT_FILE", bundle.c_str(), 1);
  }
  ~TrustOnly() {
    if (old_) ::setenv("SSL_CERT_FILE", old_->c_str(), 1);
    else ::unsetenv("SSL_CERT_FILE");
  }

 private:
  // Empty means the variable was not set at all, so the destructor unsets it; a variable that was
  // set to an empty string is put back as an empty string.
  std::optional<std::string> old_;
};

// The baseline that the tests alter one field at a time. The accent in the sender's name is
// deliberate input: it makes the From header need encoding, which the blind copy test checks.
email::SmtpMessage guest_mail() {
  email::SmtpMessage m;
  m.from = "Café Corvanto <till@venue.test>";
  m.to = "guest@example.test";
  m.subject = "Your receipt";
  m.text = "Thank you for your visit.";
  return m;
}

// The braces fill SmtpConfig by position: host, port, security, user name. Leaving out the last
// argument asks for a login as kUser; std::nullopt asks for none.
email::SmtpConfig server(int port, std::string security, std::optional<std::string> username = kUser) {
  return {"127.0.0.1", static_cast<std::uint16_t>(port), std::move(security), std::move(username)};
}

// Failures from the two preparing steps arrive as plain text and are wrapped as "rejected", so a
// caller sees one error type whichever step failed. The message is composed before the settings
// are looked at, and the order of refusals tested below depends on that.
std::expected<email::SmtpSendResult, email::SmtpFailure> send(const email::SmtpConfig& config, const email::SmtpMessage& message,
                                                              std::optional<std::string> password = kPassword,
                                                              std::chrono::seconds limit = email::kSendLimit) {
  auto composed = email::build(message);
  if (!composed) return std::unexpected(email::SmtpFailure{"rejected", composed.error()});
  auto transport = email::build_transport(config, password);
  if (!transport) return std::unexpected(email::SmtpFailure{"rejected", transport.error()});
  transport->may_be_this_machine = true;  // the peers on loopback stand for the saved server
  return email::send(*transport, *composed, limit);
}

class EmailSmtp : public ::testing::Test {
 protected:
  // A skip raised in SetUp also keeps the test body from running, so no peer is started without
  // the Python module.
  void SetUp() override {
    if (!have_aiosmtpd()) GTEST_SKIP() << "python3-aiosmtpd is not installed (scripts/setup)";
  }
};

TEST_F(EmailSmtp, DeliversOverEachSecurityWithTheLoginOffered) {
  struct Case {
    const char* server;
    const char* security;
    const char* mechanism;
  };
  // The first word picks how the peer behaves and the second is the security setting sent to the
  // client; they differ for the unencrypted pair, "plain" and "none".
  for (const Case& c : {Case{"starttls", "starttls", "PLAIN"}, Case{"tls", "tls", "PLAIN"}, Case{"plain", "none", "PLAIN"}}) {
    SCOPED_TRACE(c.server);
    SmtpPeer peer(c.server);
    // Held in an optional because the unencrypted peer has no authority to install. It has to
    // outlive the send, and being declared after the peer it restores the environment before the
    // peer is stopped.
    std::optional<TrustOnly> trust;
    if (!peer.ca().empty()) trust.emplace(peer.ca());
    auto config = server(peer.port(), c.security);
    // Blanks around the host must be trimmed for the connection to succeed.
    config.host = "  127.0.0.1 ";
    auto sent = send(config, guest_mail());
    ASSERT_TRUE(sent) << sent.error().message;
    EXPECT_EQ(sent->message, "2.0.0 Ok: queued as 4F2A9C");  // the reply without its code
    const Json& record = peer.stop();
    ASSERT_EQ(record["messages"].size(), 1u);
    // The recorded sender is the bare address, without the display name that guest_mail() puts in
    // front of it.
    EXPECT_EQ(record["messages"][0]["from"], "till@venue.test");
    // Comparing the whole array also proves there was a single login: a second attempt would add
    // another triple of mechanism, user and password.
    EXPECT_EQ(record["logins"], Json::array({Json::array({c.mechanism, kUser, kPassword})}));
  }
}

TEST_F(EmailSmtp, WithoutAUserNameThereIsNoLoginWhateverThePassword) {
  SmtpPeer peer("plain");
  // A user name of blanks counts as none, so the password passed beside it must go unused.
  ASSERT_TRUE(send(server(peer.port(), "none", "   "), guest_mail(), "ignored"));
  EXPECT_EQ(peer.stop()["logins"], Json::array());
}

TEST_F(EmailSmtp, TheBlindCopyIsDeliveredAndInNoHeader) {
  SmtpPeer peer("plain");
  auto message = guest_mail();
  message.bcc = "owner@venue.test";
  // An address that does not parse is refused, so this send succeeds only if a blank Reply-To is
  // treated as absent.
  message.reply_to = "  ";
  message.html = " ";
  message.subject = "Ihre Rechnung über 12,50 €";
  message.attachment_filename = "receipt-0042.pdf";
  // Fifteen bytes encode to exactly twenty characters, with no padding and no line wrap, so the
  // check on the attachment part can look for them as one unbroken line.
  message.attachment_base64 = "JVBERi0xLjQKJSVFT0YK";  // "%PDF-1.4\n%%EOF\n"
  ASSERT_TRUE(send(server(peer.port(), "none"), message));
  const Json& taken = peer.stop()["messages"][0];
  // The blind copy must still be among the recipients given to the server, after the To address;
  // the checks that follow make sure that neither it nor a Bcc header shows in the data.
  EXPECT_EQ(taken["rcpts"], Json::array({"guest@example.test", "owner@venue.test"}));
  const std::string data = taken["data"];
  EXPECT_EQ(data.find("owner@venue.test"), std::string::npos);
  EXPECT_EQ(data.find("Bcc"), std::string::npos);
  EXPECT_NE(data.find("Subject: =?utf-8?B?"), std::string::npos);
  EXPECT_NE(data.find("From: =?utf-8?B?"), std::string::npos);
  // A blank html is a plain-text message: mixed, holding the text, then the attachment.
  EXPECT_EQ(data.find("multipart/alternative"), std::string::npos);
  // Matched as one run of bytes, so the order of the part's headers counts too. The test sets no
  // attachment type, yet application/pdf is expected.
  EXPECT_NE(data.find("Content-Type: application/pdf\r\nContent-Disposition: attachment; filename=\"receipt-0042.pdf\"\r\n"
                      "Content-Transfer-Encoding: base64\r\n\r\nJVBERi0xLjQKJSVFT0YK\r\n"),
            std::string::npos);
}

TEST_F(EmailSmtp, EachServerFailureIsToldApartForTheOutbox) {
  {
    SmtpPeer peer("plain");  // no STARTTLS offered
    auto failed = send(server(peer.port(), "starttls"), guest_mail());
    ASSERT_FALSE(failed);
    // The comparison covers kind and wording together. A server without STARTTLS is a final
    // refusal; the client must not carry on unencrypted.
    EXPECT_EQ(failed.error(), (email::SmtpFailure{"rejected", "internal client error: STARTTLS is not supported on this server"}));
  }
  {
    SmtpPeer peer("noauth");
    auto failed = send(server(peer.port(), "none"), guest_mail());
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(),
              (email::SmtpFailure{"rejected", "internal client error: No compatible authentication mechanism was found"}));
    EXPECT_EQ(peer.stop()["messages"], Json::array());  // nothing left without the login
  }
  {
    SmtpPeer peer("535");
    auto failed = send(server(peer.port(), "none"), guest_mail());
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, "rejected");
    // Just the prefix is compared, leaving the server's own wording open. A 5xx reply is permanent
    // and gives "rejected", while the 451 in the next block is transient and gives "retryable".
    EXPECT_TRUE(failed.error().message.starts_with("permanent error (535): ")) << failed.error().message;
  }
  {
    SmtpPeer peer("451");
    auto failed = send(server(peer.port(), "none"), guest_mail());
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), (email::SmtpFailure{"retryable", "transient error (451): 4.3.0 the mailbox is busy, try again later"}));
  }
  {
    SmtpPeer peer("silent");
    // A short limit replaces the default so the case ends quickly, and the limit appears in the
    // expected text as "2s".
    auto failed = send(server(peer.port(), "none"), guest_mail(), kPassword, std::chrono::seconds(2));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), (email::SmtpFailure{"retryable", "the mail server did not finish within 2s"}));
  }
  {
    SmtpPeer peer("starttls");  // a certificate no authority this process trusts signed
    auto failed = send(server(peer.port(), "starttls"), guest_mail());
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, "retryable");
    EXPECT_TRUE(failed.error().message.starts_with("tls error")) << failed.error().message;
    // No login was recorded, so the failed certificate check ended the session before the password
    // was offered.
    EXPECT_EQ(peer.stop()["logins"], Json::array());
  }
}

}  // namespace

// The composition and the settings, checked before any connection.
TEST(EmailSmtpBuild, RefusalsComeInTheirOrderBeforeAnyConnection) {
  // Starts from a fresh guest_mail() on each call, so a case differs from a valid message in just
  // the fields its lambda touches.
  const auto with = [](auto change) {
    auto m = guest_mail();
    change(m);
    return m;
  };
  // Despite its name, the local holds a value when the send succeeded. Success is turned into the
  // word "sent", which matches no expected sentence and so shows up plainly in the test output.
  // Port 1 is a filler, as these cases are to be refused before connecting.
  const auto refusal = [](const email::SmtpMessage& m, email::SmtpConfig c = server(1, "none")) {
    auto failed = send(c, m);
    return failed ? std::string("sent") : failed.error().message;
  };
  struct Case {
    email::SmtpMessage message;
    std::string sentence;
  };
  // "JVB" has three characters where base64 comes in groups of four, so it cannot be decoded. The
  // case after it uses the readable "JVBERg==" so that the check gets as far as the media type.
  // The To address with a line break must be refused whole, or its second line would become a
  // header.
  const std::vector<Case> cases = {
      {with([](auto& m) { m.from = "till.venue.test"; }), "the From address is not a valid address: Invalid input"},
      {with([](auto& m) { m.to = "gu..est@example.test"; }), "the To address is not a valid address: Invalid email user"},
      {with([](auto& m) { m.reply_to = "x@-bad-.test"; }), "the Reply-To address is not a valid address: Invalid email domain"},
      {with([](auto& m) { m.bcc = "nobody"; }), "the BCC address is not a valid address: Invalid input"},
      {with([](auto& m) { m.to = "guest@example.test\r\nBcc: x@y.test"; }), "the To address is not a valid address: Invalid input"},
      {with([](auto& m) { m.attachment_filename = "r.pdf", m.attachment_base64 = "JVB"; }), "the attachment was not readable"},
      {with([](auto& m) { m.attachment_filename = "r.pdf", m.attachment_base64 = "JVBERg==", m.attachment_mime = "pdf"; }),
       "the attachment's type \"pdf\" is not usable: a media type is a type and a subtype joined by /"},
  };
  for (const auto& c : cases) EXPECT_EQ(refusal(c.message), c.sentence);
  // The message is checked before the settings; then the host, then the security.
  EXPECT_EQ(refusal(with([](auto& m) { m.from = "x"; }), {"   ", 25, "none", std::nullopt}),
            "the From address is not a valid address: Invalid input");
  // Three blanks count as no host, in line with the trimming of a padded host.
  EXPECT_EQ(refusal(guest_mail(), {"   ", 25, "none", std::nullopt}), "no SMTP host is configured");
  // The setting is matched by exact case: "tls" is accepted elsewhere in these tests, "TLS" is
  // unknown.
  EXPECT_EQ(refusal(guest_mail(), {"mail.venue.test", 587, "TLS", std::nullopt}), "unknown SMTP security \"TLS\"");
  EXPECT_EQ(refusal(guest_mail(), {"user@evil.test", 587, "starttls", std::nullopt}), "TLS setup failed: invalid DNS name");
}

TEST(EmailSmtpBuild, TheStructureFollowsTheBodyAndTheAttachment) {
  auto message = guest_mail();
  // An unquoted comma in a display name would split the header into two addresses, so the name
  // must come out in quotes.
  message.from = "Smith, Anna <anna@venue.test>";
  message.attachment_base64 = "JVBERg==";  // no file name: no attachment, nothing reported
  auto plain = email::build(message);
  ASSERT_TRUE(plain);
  EXPECT_NE(plain->data.find("From: \"Smith, Anna\" <anna@venue.test>\r\n"), std::string::npos);
  // The outer part is multipart/mixed even with no attachment, and the word "attachment" must then
  // appear nowhere.
  EXPECT_NE(plain->data.find("Content-Type: multipart/mixed"), std::string::npos);
  EXPECT_EQ(plain->data.find("attachment"), std::string::npos);
  EXPECT_NE(plain->data.find("MIME-Version: 1.0\r\n"), std::string::npos);
  // The leading line break ties the match to the start of a header line.
  EXPECT_NE(plain->data.find("\r\nDate: "), std::string::npos);

  message.html = "<p>Thank you</p>";
  // With a file name present, the base64 set earlier now counts as an attachment.
  message.attachment_filename = "r.pdf";
  auto both = email::build(message);
  ASSERT_TRUE(both);
  const auto mixed = both->data.find("multipart/mixed"), alternative = both->data.find("multipart/alternative");
  ASSERT_NE(mixed, std::string::npos);
  // Checked before the comparison because npos is the largest size_t: with the alternative part
  // missing, the "less than" below would still hold.
  ASSERT_NE(alternative, std::string::npos);
  EXPECT_LT(mixed, alternative);
  // In multipart/alternative the later part is the preferred one, so plain text has to come before
  // HTML.
  EXPECT_LT(both->data.find("text/plain; charset=utf-8"), both->data.find("text/html; charset=utf-8"));
  EXPECT_LT(both->data.find("text/html; charset=utf-8"), both->data.find("Content-Type: application/pdf"));
  // A long attachment is wrapped in lines of 76.
  message.attachment_base64 = corvanto::images::to_base64(std::vector<std::uint8_t>(3000, 0x25));
  // 3000 bytes become 4000 base64 characters, which makes 52 full lines of 76 and one of 48;
  // unwrapped they would be a single line of 4000.
  auto wrapped = email::build(message);
  ASSERT_TRUE(wrapped);
  // Each pass measures from the end of one line break to the start of the next, then steps over
  // its two characters. The bound of 100 applies to header lines as well as to the base64.
  for (std::size_t at = 0, end; (end = wrapped->data.find("\r\n", at)) != std::string::npos; at = end + 2)
    EXPECT_LE(end - at, 100u);
}

namespace {

// Through the real dispatcher: the saved password goes only to the saved server.
class EmailSmtpSavedPassword : public app_test::BossAndWaiter {
 protected:
  void SetUp() override {
    if (!have_aiosmtpd()) GTEST_SKIP() << "python3-aiosmtpd is not installed (scripts/setup)";
  }
  void save_server(int port) {
    engine().with_conn([&](SQLite::Database& conn) {
      // One key holds the setting, so saving again replaces the earlier server. The values match
      // the defaults of call(), which is what makes a request count as going to the saved server.
      SQLite::Statement q(conn, "INSERT OR REPLACE INTO venue_config (key, value) VALUES ('email.transport', ?1)");
      q.bind(1, Json{{"kind", "smtp"}, {"host", "127.0.0.1"}, {"port", port}, {"security", "none"}, {"username", kUser}}.dump());
      q.exec();
    });
  }
  // A waiting outbox row holding `message`, with a small PDF as its attachment.
  void hold(const std::string& id, const Json& message, const std::string& status = "pending") {
    engine().with_conn([&](SQLite::Database& conn) {
      SQLite::Statement row(conn,
                            "INSERT INTO email_outbox (id, idempotency_key, kind, recipient, language, message, status, "
                            "requested_by, requested_at, attachment_size) "
                            "VALUES (?1, ?1, 'receipt', 'guest@example.test', 'en', ?2, ?3, 'boss', '2026-01-01T00:00:00Z', 8)");
      // The id also fills the idempotency key through the reused ?1.
      row.bind(1, id);
      row.bind(2, message.dump());
      row.bind(3, status);
      row.exec();
      // The text is eight bytes long, in agreement with attachment_size above and the size in the
      // stored message. The cast stores it as a blob rather than as text.
      SQLite::Statement bytes(conn, "INSERT INTO email_outbox_attachments (outbox_id, bytes) VALUES (?1, CAST('%PDF-1.4' AS BLOB))");
      bytes.bind(1, id);
      bytes.exec();
    });
  }
  // By default this equals the saved server apart from the port, which the caller gives; host and
  // user can be changed to make it a different one. No password is part of the request.
  static Json call(int port, std::string host = "127.0.0.1", std::string user = kUser) {
    return {{"config", {{"host", host}, {"port", port}, {"security", "none"}, {"username", user}}},
            {"message", {{"from", "till@venue.test"}, {"to", "guest@example.test"}, {"subject", "Receipt"}, {"text", "Thanks"}}}};
  }
};

TEST_F(EmailSmtpSavedPassword, GoesOnlyToTheServerItWasSavedFor) {
  SmtpPeer saved("plain"), other("plain");
  save_server(saved.port());
  sign_in("boss", "1111");
  ASSERT_TRUE(ask("set_secret", {{"key", "email_credential_smtp"}, {"value", kPassword}, {"actorStaffId", "boss"}}).ok);

  const Json sent = ok("email_smtp_send", call(saved.port()));
  EXPECT_EQ(sent["message"], "2.0.0 Ok: queued as 4F2A9C");
  // The request held no password, so the one recorded here was supplied by the dispatcher. This
  // call also stops the saved server, so the later cases aimed at its port could not get the
  // expected refusal from a connection attempt.
  EXPECT_EQ(saved.stop()["logins"], Json::array({Json::array({"PLAIN", kUser, kPassword})}));

  const std::string refusal = "the saved password belongs to the mail server under Settings → Email";
  // Port, host and user are varied one at a time. "localhost" counts as another server although it
  // usually names the same machine.
  for (const Json& args : {call(other.port()), call(saved.port(), "localhost"), call(saved.port(), "127.0.0.1", "boss@venue.test")}) {
    const auto answer = ask("email_smtp_send", args);
    ASSERT_FALSE(answer.ok);
    EXPECT_EQ(answer.value.json(), (Json{{"kind", "rejected"}, {"message", refusal}})) << args.dump();
  }
  EXPECT_EQ(other.stop()["logins"], Json::array());
  EXPECT_EQ(other.stop()["messages"], Json::array());
}

}  // namespace

namespace {

// A window with nobody signed in is the outbox's sender: it sends only what the outbox holds,
// exactly as held, to the saved server; no window sends to this machine but the saved server.
TEST_F(EmailSmtpSavedPassword, SignedOutOnlyTheOutboxsOwnMailGoesOut) {
  SmtpPeer saved("plain"), other("plain");
  save_server(saved.port());
  sign_in("boss", "1111");
  ASSERT_TRUE(ask("set_secret", {{"key", "email_credential_smtp"}, {"value", kPassword}, {"actorStaffId", "boss"}}).ok);
  // The boss signs in to store the password; a null staff id then leaves the window with nobody
  // signed in, which is the state the refused cases run in.
  ASSERT_TRUE(ask("report_presence", {{"staffId", nullptr}}).ok);
  const Json stored = {{"from", {{"name", "Lilo, Bar"}, {"address", "till@venue.test"}}},
                       {"to", {{"address", "guest@example.test"}}},
                       {"subject", "Your receipt"},
                       {"text", "Thanks"},
                       {"html", " "},
                       {"attachment", {{"filename", "r.pdf"}, {"mime", "application/pdf"}, {"size", 8}}}};
  hold("waiting", stored);
  hold("done", stored, "sent");
  const auto as_held = [&](const std::string& id, auto change) {
    Json args = call(saved.port());
    // The flat form of the stored message. The name "Lilo, Bar" gains quotes because of its comma,
    // the blank html becomes null, and "JVBERi0xLjQ=" is the eight bytes "%PDF-1.4" that hold()
    // stores.
    args["message"] = {{"from", "\"Lilo, Bar\" <till@venue.test>"}, {"to", "guest@example.test"}, {"replyTo", nullptr},
                       {"bcc", nullptr}, {"subject", "Your receipt"}, {"text", "Thanks"}, {"html", nullptr},
                       {"attachmentFilename", "r.pdf"}, {"attachmentMime", "application/pdf"},
                       {"attachmentBase64", "JVBERi0xLjQ="}};
    args["outboxId"] = id;
    // Applied last, so a case can overwrite any field, the server settings included.
    change(args);
    return args;
  };
  const auto unchanged = [](Json&) {};
  const std::string not_held = "this mail is not one the outbox is waiting to send";
  struct Case {
    const char* what;
    Json args;
    std::string refusal;
  };
  const std::vector<Case> refused = {
      {"no outbox row named", call(saved.port()), "sign in on this screen first"},
      {"a blind copy added", as_held("waiting", [](Json& a) { a["message"]["bcc"] = "thief@example.test"; }), not_held},
      {"another recipient", as_held("waiting", [](Json& a) { a["message"]["to"] = "thief@example.test"; }), not_held},
      {"another sender", as_held("waiting", [](Json& a) { a["message"]["from"] = "The Bank <till@venue.test>"; }), not_held},
      {"a mail already sent", as_held("done", unchanged), not_held},
      {"another server", as_held("waiting", [&](Json& a) { a["config"]["port"] = other.port(); }), not_held},
      {"another server, no login",
       as_held("waiting", [&](Json& a) { a["config"] = {{"host", "127.0.0.1"}, {"port", other.port()}, {"security", "none"}, {"username", nullptr}}; }),
       not_held},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    const auto answer = ask("email_smtp_send", c.args);
    ASSERT_FALSE(answer.ok);
    const Json failure = answer.value.json();
    // A failure comes in one of two shapes, with the text either under "rejection" or at the top
    // level, so the shape is tested before the message is read.
    EXPECT_EQ(failure.contains("rejection") ? failure["rejection"]["message"] : failure["message"], c.refusal) << failure.dump();
  }
  // Sent after all the refusals, this also shows that a refused attempt leaves the row waiting.
  EXPECT_EQ(ok("email_smtp_send", as_held("waiting", unchanged))["message"], "2.0.0 Ok: queued as 4F2A9C");

  // Signed in, a page-named server on this machine is refused before it is reached, login or none.
  sign_in("wes", "2222");
  Json elsewhere = call(other.port());
  // Without a user name no saved password is involved, so the refusal has to come from the rule
  // about servers on this machine.
  elsewhere["config"]["username"] = nullptr;
  const auto answer = ask("email_smtp_send", elsewhere);
  ASSERT_FALSE(answer.ok);
  EXPECT_EQ(answer.value.json(), (Json{{"kind", "rejected"},
                                       {"message", "refused: the mail server is on this machine, and only the one under Settings → Email may be"}}));

  const Json& took = saved.stop();
  // Exactly one message proves that none of the refused requests aimed at the saved server got
  // through.
  ASSERT_EQ(took["messages"].size(), 1u);
  EXPECT_EQ(took["messages"][0]["rcpts"], Json::array({"guest@example.test"}));
  EXPECT_EQ(other.stop()["messages"], Json::array());
}

}  // namespace
