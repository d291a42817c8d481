// TLS over sockets without SIGPIPE: a write to a peer that has gone fails
// with EPIPE and the process goes on, SIGPIPE left at its default action
// (which would end it). The two ends of a socket pair: the second write of
// the client after the server's end is closed meets no reader.
#include "platform/network/tls_socket.h"

#include <gtest/gtest.h>
#include <openssl/err.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <thread>

namespace {

struct Contexts {
  SSL_CTX* server = SSL_CTX_new(TLS_server_method());
  SSL_CTX* client = SSL_CTX_new(TLS_client_method());
  Contexts() {
    const std::string certs = std::string(FQ_SOURCE_ROOT) + "/tools/peer/certs/";
    EXPECT_EQ(1, SSL_CTX_use_certificate_chain_file(server, (certs + "server.pem").c_str()));
    EXPECT_EQ(1, SSL_CTX_use_PrivateKey_file(server, (certs + "server-key.pem").c_str(), SSL_FILETYPE_PEM));
    SSL_CTX_set_verify(client, SSL_VERIFY_NONE, nullptr);
  }
  ~Contexts() {
    SSL_CTX_free(server);
    SSL_CTX_free(client);
  }
};

TEST(TlsSocket, WritesToAPeerThatHasGoneFailWithoutSignal) {
  std::signal(SIGPIPE, SIG_DFL);
  Contexts ctx;
  int fds[2];
  ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, fds));
  SSL* server = SSL_new(ctx.server);
  SSL* client = SSL_new(ctx.client);
  ASSERT_TRUE(platform::network::setNoSignalSocket(server, fds[0]));
  ASSERT_TRUE(platform::network::setNoSignalSocket(client, fds[1]));
  EXPECT_FALSE(platform::network::setNoSignalSocket(client, -1));
  int accepted = 0;
  std::thread accept([&] { accepted = SSL_accept(server); });
  ASSERT_EQ(1, SSL_connect(client));
  accept.join();
  ASSERT_EQ(1, accepted);
  // Data both ways through the BIOs.
  ASSERT_EQ(5, SSL_write(client, "hello", 5));
  char buf[16] = {};
  ASSERT_EQ(5, SSL_read(server, buf, sizeof buf));
  EXPECT_EQ(std::string(buf, 5), "hello");
  // The server's end goes: the client's writes fail, the process stays.
  SSL_free(server);  // the socket stays open with it
  ::close(fds[0]);
  const std::string block(64 * 1024, 'x');
  int last = 1;
  for (int i = 0; i < 4 && last > 0; ++i) last = SSL_write(client, block.data(), static_cast<int>(block.size()));
  EXPECT_LE(last, 0);
  EXPECT_EQ(SSL_ERROR_SYSCALL, SSL_get_error(client, last));
  ERR_clear_error();
  SSL_free(client);
  ::close(fds[1]);
}

}  // namespace
