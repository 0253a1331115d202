/*
 * Turns a host and port into IPv4 and IPv6 TCP endpoints and hands them, or a reason, to a handler
 * on an io_context. Start first tries the host as a literal address, which needs no query, and
 * delivers that at once by posting. Otherwise a detached thread runs the blocking lookup and calls
 * Deliver when it ends. Deliver and Cancel share lock_ and handler_: whichever takes the lock
 * first decides whether the handler is posted, and it is posted at most once.
 */
#include "common/http/HostLookup.h"

#include <netdb.h>
#include <sys/socket.h>

#include <boost/asio/post.hpp>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>

#include "common/reason/CommonReasons.h"

namespace {

// The addresses of host:port, or the reason why there are none.
std::string Resolve(const std::string& host, const std::string& port, int flags, HostLookup::Endpoints& endpoints) {
  // Any address family, stream sockets over TCP only.
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  hints.ai_flags = flags;
  addrinfo* found = nullptr;
  const int status = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
  // getaddrinfo errors are mapped to reasons. EAI_SYSTEM carries its cause in errno, and anything
  // unmapped is reported with gai_strerror's text.
  if (status == EAI_SYSTEM) return Reason(reasons::kNetworkError, Errno{errno});
  if (status == EAI_NONAME) return Reason(reasons::kNameUnknown);
  if (status == EAI_AGAIN) return Reason(reasons::kNameLookupFailedForNow);
  if (status != 0) return Reason(reasons::kNameLookupFailed, ::gai_strerror(status));
  for (const addrinfo* a = found; a; a = a->ai_next) {
    // Only IPv4 and IPv6 entries are kept. Each endpoint is resized to the entry's address length
    // and filled with a byte copy of its sockaddr.
    if (a->ai_family != AF_INET && a->ai_family != AF_INET6) continue;
    boost::asio::ip::tcp::endpoint endpoint;
    endpoint.resize(a->ai_addrlen);
    std::memcpy(endpoint.data(), a->ai_addr, a->ai_addrlen);
    endpoints.push_back(endpoint);
  }
  ::freeaddrinfo(found);
  // A lookup that succeeded but yielded no IPv4 or IPv6 address is still a failure; an empty
  // string means success.
  return endpoints.empty() ? Reason(reasons::kNameHasNoAddress) : "";
}

}  // namespace

std::shared_ptr<HostLookup> HostLookup::Start(boost::asio::io_context& io, const std::string& host,
                                              const std::string& port, Handler handler) {
  std::shared_ptr<HostLookup> lookup(new HostLookup(io, std::move(handler)));
  Endpoints endpoints;
  // AI_NUMERICHOST makes getaddrinfo refuse any name that is not a literal address such as "::1",
  // without a network query; refusal falls through to the thread.
  if (Resolve(host, port, AI_NUMERICHOST, endpoints).empty()) {
    // Even the immediate answer goes through Deliver's post, so the handler never runs inside
    // Start.
    lookup->Deliver({}, endpoints);
    return lookup;
  }
  try {
    // The thread holds the shared_ptr, so Deliver has a live object even after every caller has
    // dropped theirs. host and port are copied in.
    std::thread([lookup, host, port] {
      Endpoints found;
      const std::string error = Resolve(host, port, AI_ADDRCONFIG, found);
      lookup->Deliver(error, found);
    }).detach();
  } catch (const std::system_error& e) {
    // std::thread's constructor throws system_error when no thread can be started; its error
    // number becomes the reason.
    lookup->Deliver(Reason(reasons::kLookupCannotStart, Errno{e.code().value()}), {});
  }
  return lookup;
}

void HostLookup::Cancel() {
  std::lock_guard lock(lock_);
  // A Deliver that takes the lock after this finds no handler and drops its answer.
  handler_ = nullptr;
}

void HostLookup::Deliver(const std::string& error, const Endpoints& endpoints) {
  std::lock_guard lock(lock_);
  if (!handler_) return;
  // The handler is moved into the posted call, so it runs at most once. handler_ is then emptied
  // explicitly, because a moved-from std::function is not guaranteed to be empty.
  boost::asio::post(io_, [handler = std::move(handler_), error, endpoints] { handler(error, endpoints); });
  handler_ = nullptr;
}
