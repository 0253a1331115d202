#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Finds the addresses of a host name without making anybody wait for the
// system's resolver. The system's lookup cannot be interrupted (a name server
// that never answers holds it for as long as its own timeouts say), so it
// runs on a thread of its own that nobody joins: Cancel returns at once, and
// an answer that comes after Cancel is dropped. Numeric addresses are taken
// as they are, without a thread.
class HostLookup {
 public:
  using Endpoints = std::vector<boost::asio::ip::tcp::endpoint>;
  // error is empty on success; otherwise it says why the name was not found.
  using Handler = std::function<void(const std::string& error, const Endpoints& endpoints)>;

  // Starts looking host (and the numeric port or service port) up; handler
  // runs on io's thread unless Cancel ran first. io must outlive the lookup
  // or see Cancel before it goes.
  static std::shared_ptr<HostLookup> Start(boost::asio::io_context& io, const std::string& host,
                                           const std::string& port, Handler handler);

  // After Cancel the handler never runs. Any thread; returns at once.
  void Cancel();

 private:
  HostLookup(boost::asio::io_context& io, Handler handler) : io_(io), handler_(std::move(handler)) {}
  void Deliver(const std::string& error, const Endpoints& endpoints);

  std::mutex lock_;
  boost::asio::io_context& io_;
  Handler handler_;  // empty once delivered or cancelled
};
