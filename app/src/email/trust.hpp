#pragma once
// Whom the senders' TLS connections trust: the system's authorities, or the bundle
// SSL_CERT_FILE names.
#include <curl/curl.h>

namespace corvanto::app::email {

CURLcode trust_default_paths(CURL* handle, void* ssl_ctx, void* user);

}  // namespace corvanto::app::email
