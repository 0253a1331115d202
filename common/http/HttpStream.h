#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/write.hpp>
#include <optional>
#include <string>

// One transport of an HTTP exchange: a plain TCP socket, or TLS over it. A TLS
// stream verifies the server's certificate chain against the trust store of
// its context and the certificate's names (or IP addresses) against the host
// the URL names, and sends that host name in the handshake (SNI).
//
// A stream serves one connection: after Close it is not reopened.
class HttpStream {
 public:
  // tls null: plain TCP. Otherwise the context must outlive the stream.
  HttpStream(boost::asio::io_context& io, boost::asio::ssl::context* tls, const std::string& host);

  boost::asio::ip::tcp::socket& Socket();
  bool IsTls() const { return tls_.has_value(); }

  // Runs the TLS handshake; completes at once without error on a plain stream.
  template <typename Handler>
  void AsyncHandshake(Handler&& handler);

  template <typename Buffers, typename Handler>
  void AsyncReadSome(const Buffers& buffers, Handler&& handler) {
    if (tls_) return tls_->async_read_some(buffers, std::forward<Handler>(handler));
    plain_->async_read_some(buffers, std::forward<Handler>(handler));
  }

  template <typename Buffers, typename Handler>
  void AsyncWrite(const Buffers& buffers, Handler&& handler) {
    if (tls_) return boost::asio::async_write(*tls_, buffers, std::forward<Handler>(handler));
    boost::asio::async_write(*plain_, buffers, std::forward<Handler>(handler));
  }

  // Shuts the socket down in both directions and closes it (no TLS goodbye:
  // the exchange is over or abandoned). Pending operations complete with
  // operation_aborted.
  void Close();

 private:
  std::optional<boost::asio::ip::tcp::socket> plain_;
  std::optional<boost::asio::ssl::stream<boost::asio::ip::tcp::socket>> tls_;
};

template <typename Handler>
void HttpStream::AsyncHandshake(Handler&& handler) {
  if (tls_) return tls_->async_handshake(boost::asio::ssl::stream_base::client, std::forward<Handler>(handler));
  boost::asio::post(plain_->get_executor(),
                    [handler = std::forward<Handler>(handler)]() mutable { handler(boost::system::error_code()); });
}
