/*
 * Gives OpenSSL a socket BIO that takes its functions from the built-in one except for writing,
 * which goes through send with MSG_NOSIGNAL. setNoSignalSocket has the method table built on first
 * use, makes one BIO from it and hands that BIO to the SSL object for both directions.
 */
#include "platform/network/tls_socket.h"

#include <openssl/bio.h>
#include <sys/socket.h>

#include <cerrno>

namespace platform::network {

namespace {

// The plain socket BIO's reading, control, creation and release, with a
// write of its own.
int writeNoSignal(BIO* bio, const char* data, int length) {
  BIO_clear_retry_flags(bio);
  if (!data || length <= 0) return 0;
  int fd = -1;
  BIO_get_fd(bio, &fd);
  ssize_t n;
  do {
    n = ::send(fd, data, static_cast<size_t>(length), MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  // An error such as EAGAIN on a non-blocking socket sets the retry flag, which OpenSSL reports as
  // SSL_ERROR_WANT_WRITE; EPIPE stays a plain failure.
  if (n < 0 && BIO_sock_should_retry(-1)) BIO_set_retry_write(bio);
  return static_cast<int>(n);
}

const BIO_METHOD* noSignalSocketMethod() {
  static const BIO_METHOD* method = [] {
    const BIO_METHOD* plain = BIO_s_socket();
    BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK | BIO_TYPE_DESCRIPTOR,
                                 "socket without SIGPIPE");
    if (!m) return static_cast<BIO_METHOD*>(nullptr);
    // The plain functions (the conversions of the _ex forms call them).
    BIO_meth_set_write(m, writeNoSignal);
    BIO_meth_set_read(m, BIO_meth_get_read(plain));
    BIO_meth_set_puts(m, BIO_meth_get_puts(plain));
    BIO_meth_set_ctrl(m, BIO_meth_get_ctrl(plain));
    BIO_meth_set_create(m, BIO_meth_get_create(plain));
    BIO_meth_set_destroy(m, BIO_meth_get_destroy(plain));
    return m;
  }();
  return method;
}

}  // namespace

bool setNoSignalSocket(SSL* ssl, int fd) {
  const BIO_METHOD* method = noSignalSocketMethod();
  if (!ssl || fd < 0 || !method) return false;
  BIO* bio = BIO_new(method);
  if (!bio) return false;
  BIO_set_fd(bio, fd, BIO_NOCLOSE);
  // Passing one BIO for both directions hands over its single reference, so ssl now frees it.
  SSL_set_bio(ssl, bio, bio);
  return true;
}

}  // namespace platform::network
