/*
 * Wraps one libcurl easy handle and turns a policy row into its options. The configure with a
 * Watch adds two hooks that share it: open_checked judges each address before its socket exists,
 * and keep_silence ends a transfer that has stopped moving. Both note their reason in the Watch,
 * which the caller reads after the transfer. libcurl keeps pointers to the Watch, the body, the
 * method text and the header list, so these must last until the transfer is over.
 */
#include "outbound/handle.hpp"

#include <sys/socket.h>

#include <algorithm>
#include <mutex>

#include <fmt/format.h>
#include <openssl/ssl.h>

namespace corvanto::app::outbound {

namespace {

// OpenSSL's default paths honour SSL_CERT_FILE and SSL_CERT_DIR; libcurl's built-in bundle
// would not, so every client trusts alike.
CURLcode trust_system_paths(CURL*, void* ctx, void*) {
  // OpenSSL reports success as 1. The error code chosen for a failure is one that fault_of in the
  // client counts as Tls.
  return SSL_CTX_set_default_verify_paths(static_cast<SSL_CTX*>(ctx)) == 1 ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}

// Runs after the name has been resolved, on the very address about to be connected, so a host name
// that leads to a disallowed address is caught too. The flag is needed because libcurl itself
// would report only a failed connection.
curl_socket_t open_checked(void* user, curlsocktype, curl_sockaddr* address) {
  auto& watch = *static_cast<Watch*>(user);
  if (!reaches(*watch.reach, &address->addr)) {
    watch.refused = true;
    return CURL_SOCKET_BAD;
  }
  return ::socket(address->family, address->socktype, address->protocol);
}

// libcurl calls this regularly, even when nothing arrives. A change in either byte count restarts
// the silence, so a long upload with no answer yet is not silent. A non-zero return aborts the
// transfer.
int keep_silence(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
  auto& watch = *static_cast<Watch*>(user);
  if (down != watch.down || up != watch.up) {
    watch.down = down;
    watch.up = up;
    watch.active();
  }
  if (std::chrono::steady_clock::now() - watch.last > watch.silence) {
    watch.silent = true;
    return 1;
  }
  return 0;
}

// With both allowed, reaches would accept every address, so the socket hook can be left out.
bool reaches_everything(const Reach& reach) { return reach.this_machine && reach.private_networks; }

}  // namespace

Handle::Handle() {
  // The global setup must happen once before any handle is made; call_once holds back other
  // threads until it is done.
  static std::once_flag ready;
  std::call_once(ready, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  curl_ = curl_easy_init();
}

Handle::~Handle() {
  // The easy handle goes first because it still points at the header list.
  if (curl_) curl_easy_cleanup(curl_);
  curl_slist_free_all(headers_);
}

void Handle::common(const Setup& setup) {
  CURL* c = curl_;
  const Policy& row = setup.row;
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_);
  // Keeps libcurl from using signals for its timeouts, which would not suit a program with several
  // threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);  // each hop is the client's to judge
  // The connect limit never exceeds the time left: 5000 ms in the row with 1200 left gives 1200.
  // At least 1 is passed, because libcurl reads 0 as its default connect limit and, for the whole
  // transfer, as no limit.
  long connect = static_cast<long>(row.connect.count());
  if (setup.left) connect = std::min<long>(connect, static_cast<long>(setup.left->count()));
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, std::max(1L, connect));
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, setup.left ? std::max(1L, static_cast<long>(setup.left->count())) : 0L);
  if (row.proxy == Proxy::None) curl_easy_setopt(c, CURLOPT_PROXY, "");
  if (row.trust == Trust::AnyCertificate) {
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 0L);
  } else {
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 asks that the certificate match the host name.
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    // Takes away libcurl's preset certificate locations, leaving the paths loaded by
    // trust_system_paths.
    curl_easy_setopt(c, CURLOPT_CAINFO, static_cast<char*>(nullptr));
    curl_easy_setopt(c, CURLOPT_CAPATH, static_cast<char*>(nullptr));
    curl_easy_setopt(c, CURLOPT_SSL_CTX_FUNCTION, trust_system_paths);
  }
}

void Handle::configure(const Setup& setup, Watch& watch) {
  common(setup);
  watch.reach = &setup.reach;
  watch.silence = setup.row.silence;
  // Starts the silence clock now, so the wait for the connection counts towards it.
  watch.active();
  if (!reaches_everything(setup.reach)) {
    curl_easy_setopt(curl_, CURLOPT_OPENSOCKETFUNCTION, open_checked);
    curl_easy_setopt(curl_, CURLOPT_OPENSOCKETDATA, &watch);
  }
  on_progress(keep_silence, &watch);
}

// Sets no address check and no silence limit; a caller that wants such hooks adds them with
// on_open and on_progress.
void Handle::configure(const Setup& setup) { common(setup); }

// libcurl holds one such hook per handle, so calling this after the configure with a Watch
// replaces open_checked.
void Handle::on_open(OpenFn fn, void* data) {
  curl_easy_setopt(curl_, CURLOPT_OPENSOCKETFUNCTION, fn);
  curl_easy_setopt(curl_, CURLOPT_OPENSOCKETDATA, data);
}

void Handle::set_url(const std::string& url, const std::string& protocols) {
  curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl_, CURLOPT_PROTOCOLS_STR, protocols.c_str());
}

// libcurl does not copy the data, so the caller keeps it alive until the transfer ends. The
// explicit size lets a body contain zero bytes.
void Handle::set_body(const void* data, std::size_t size) {
  curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(size));
  curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, data);
}

void Handle::set_method(const std::string& method, const std::optional<std::string>& body) {
  if (body) set_body(body->data(), body->size());
  set_method(method, body.has_value());
}

void Handle::set_method(const std::string& method, bool with_body) {
  // Tells libcurl not to wait for a body, which the answer to a HEAD does not have.
  if (method == "HEAD") curl_easy_setopt(curl_, CURLOPT_NOBODY, 1L);
  // The handle keeps the pointer: the text lives as long as the handle.
  method_ = method;
  // A plain GET is libcurl's default. A GET with a body needs its name set, since setting post
  // fields turns the request into a POST.
  if (method != "GET" || with_body) curl_easy_setopt(curl_, CURLOPT_CUSTOMREQUEST, method_.c_str());
}

// Appends to the handle's list, so a second call adds to the headers of the first.
void Handle::set_headers(const Headers& headers, bool curl_content_type) {
  bool typed = false;
  for (const auto& [name, value] : headers) {
    // "Name;" is how libcurl sends a header with an empty value ("Name:" would remove it).
    headers_ = curl_slist_append(headers_, (value.empty() ? fmt::format("{};", name) : fmt::format("{}: {}", name, value)).c_str());
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return std::tolower(ch); });
    typed = typed || lower == "content-type";
  }
  // libcurl would add "Expect: 100-continue" to a larger body and wait for the answer to it.
  headers_ = curl_slist_append(headers_, "Expect:");
  // A name with nothing after the colon removes the header libcurl would add; it is left out when
  // the caller gave a type of its own.
  if (!curl_content_type && !typed) headers_ = curl_slist_append(headers_, "Content-Type:");
  curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers_);
}

void Handle::on_header(HeaderFn fn, void* data) {
  curl_easy_setopt(curl_, CURLOPT_HEADERFUNCTION, fn);
  curl_easy_setopt(curl_, CURLOPT_HEADERDATA, data);
}

void Handle::on_body(HeaderFn fn, void* data) {
  curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, fn);
  curl_easy_setopt(curl_, CURLOPT_WRITEDATA, data);
}

void Handle::on_progress(ProgressFn fn, void* data) {
  // Progress calls are off by default, and the hook would not run without this.
  curl_easy_setopt(curl_, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl_, CURLOPT_XFERINFOFUNCTION, fn);
  curl_easy_setopt(curl_, CURLOPT_XFERINFODATA, data);
}

}  // namespace corvanto::app::outbound
