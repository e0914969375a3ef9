// The certificate authorities every TLS connection of the client trusts: the PEM bundle "/cacert.pem" of the
// virtual file system. Any thread.
#pragma once

#include <string>

#include <openssl/types.h>

namespace ca_bundle {

inline constexpr const char* Path = "/cacert.pem";

// The bundle's text; throws with the path in the message when it cannot be read.
std::string read();

// Every certificate of the PEM text in a new store owned by the caller; null when none could be read.
X509_STORE* makeStore(const std::string& pem);

} // namespace ca_bundle
