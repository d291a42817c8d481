// TLS over a socket whose writes never raise SIGPIPE: the socket BIO given
// to OpenSSL sends with MSG_NOSIGNAL, so a peer that has gone makes a write
// (of data, of the handshake or of close_notify) fail with EPIPE instead of
// ending the program.
#pragma once

#include <openssl/ssl.h>

namespace platform::network {

// Attaches the connected socket fd to ssl for reading and writing, in place
// of SSL_set_fd; the socket stays open when ssl is freed. False (nothing
// attached) when OpenSSL could make no BIO.
bool setNoSignalSocket(SSL* ssl, int fd);

}  // namespace platform::network
