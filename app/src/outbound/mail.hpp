#pragma once
// One SMTP conversation as the mail server's row allows it: its limits, trust and reach. What is
// said is the sender's (its message reader and its reading of the server's replies).
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <curl/curl.h>

#include "outbound/policy.hpp"

namespace corvanto::app::outbound {

struct MailExchange {
  std::string url;  // smtp:// or smtps://, host and port
  std::string from;
  std::vector<std::string> recipients;
  bool starttls = false;
  std::optional<std::string> username;
  std::string password;
  std::size_t size = 0;
  std::size_t (*read)(char*, std::size_t, std::size_t, void*) = nullptr;
  void* read_data = nullptr;
  int (*listen)(CURL*, curl_infotype, char*, std::size_t, void*) = nullptr;
  void* listen_data = nullptr;
};

struct MailOutcome {
  CURLcode code = CURLE_OK;
  std::string error;       // libcurl's text, or its description of the code
  bool connected = false;  // a connection was made before it ended
  bool silent = false;     // the row's silence limit ended it
  bool refused = false;    // an address the row may not reach
};

MailOutcome send_mail(const Policy& row, const MailExchange& exchange, std::optional<Ms> total = std::nullopt);

}  // namespace corvanto::app::outbound
