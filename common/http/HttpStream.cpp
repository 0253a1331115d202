/*
 * Builds either a plain or a TLS socket for one host, and closes whichever was built through
 * Socket, which reaches the TCP layer in both cases.
 */
#include "common/http/HttpStream.h"

#include <openssl/ssl.h>

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>

HttpStream::HttpStream(boost::asio::io_context& io, boost::asio::ssl::context* tls, const std::string& host) {
  if (!tls) {
    plain_.emplace(io);
    return;
  }
  tls_.emplace(io, *tls);
  boost::system::error_code notAnAddress;
  // make_address sets the error code only when host is not an IP literal. Only such a name is sent
  // as SNI, while certificate name checking is set up in both cases.
  boost::asio::ip::make_address(host, notAnAddress);
  // Server names go into the handshake; RFC 6066 forbids IP literals there.
  if (notAnAddress) SSL_set_tlsext_host_name(tls_->native_handle(), host.c_str());
  tls_->set_verify_mode(boost::asio::ssl::verify_peer);
  tls_->set_verify_callback(boost::asio::ssl::host_name_verification(host));
}

boost::asio::ip::tcp::socket& HttpStream::Socket() { return tls_ ? tls_->next_layer() : *plain_; }

void HttpStream::Close() {
  boost::asio::ip::tcp::socket& socket = Socket();
  if (!socket.is_open()) return;
  boost::system::error_code ignored;
  // Errors are ignored, so Close also works on a peer that has already gone.
  socket.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
  socket.close(ignored);
}
