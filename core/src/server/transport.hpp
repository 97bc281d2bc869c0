#pragma once
// The server's connections are read and written as one stream type over TLS (the devices' server)
// or plain TCP (the assistant's door); the relays' WebSockets use the same one, so it lives with
// them. Not for use outside server/.
#include "camera_relay/byte_stream.hpp"

namespace corvanto::server {

using camera_relay::ByteStream;

}  // namespace corvanto::server
