#include "outbound/mail.hpp"

#include <memory>

#include "outbound/handle.hpp"

namespace corvanto::app::outbound {

MailOutcome send_mail(const Policy& row, const MailExchange& x, std::optional<Ms> total) {
  MailOutcome out;
  Handle handle;
  if (!handle) {
    out.code = CURLE_FAILED_INIT;
    out.error = "the send could not be attempted";
    return out;
  }
  CURL* c = handle.get();
  std::optional<Ms> left = row.total;
  if (total) left = left ? std::min(*left, *total) : *total;
  Watch watch;
  handle.configure(Setup{row, row.reach, left}, watch);
  curl_slist* recipients = nullptr;
  for (const auto& to : x.recipients) recipients = curl_slist_append(recipients, ("<" + to + ">").c_str());
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> held(recipients, curl_slist_free_all);
  const std::string from = "<" + x.from + ">";
  curl_easy_setopt(c, CURLOPT_URL, x.url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  curl_easy_setopt(c, CURLOPT_USE_SSL, x.starttls ? CURLUSESSL_ALL : CURLUSESSL_NONE);
  curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.c_str());
  curl_easy_setopt(c, CURLOPT_MAIL_RCPT, recipients);
  curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(x.size));
  curl_easy_setopt(c, CURLOPT_READFUNCTION, x.read);
  curl_easy_setopt(c, CURLOPT_READDATA, x.read_data);
  if (x.listen) {
    curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, x.listen);
    curl_easy_setopt(c, CURLOPT_DEBUGDATA, x.listen_data);
  }
  if (x.username) {
    curl_easy_setopt(c, CURLOPT_USERNAME, x.username->c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, x.password.c_str());
    curl_easy_setopt(c, CURLOPT_LOGIN_OPTIONS, "AUTH=PLAIN;AUTH=LOGIN");
  }
  out.code = curl_easy_perform(c);
  out.error = handle.error()[0] ? std::string(handle.error()) : std::string(curl_easy_strerror(out.code));
  curl_off_t connected_us = 0;
  curl_easy_getinfo(c, CURLINFO_CONNECT_TIME_T, &connected_us);
  out.connected = connected_us > 0;
  out.silent = watch.silent;
  out.refused = watch.refused;
  return out;
}

}  // namespace corvanto::app::outbound
