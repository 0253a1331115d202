/*
 * Resolves a reference against a base URL by splitting both into scheme, authority, path and
 * query. It then takes each part from the reference or the base, depending on which parts the
 * reference has, and joins them back. The views in UrlComponents point into the caller's strings,
 * so they are valid only while baseUrl and reference are.
 */
#include "common/http/UrlReference.h"

#include <optional>

namespace {

// The five parts of RFC 3986 appendix B (the fragment is cut off).
struct UrlComponents {
  std::optional<std::string_view> scheme;
  std::optional<std::string_view> authority;
  std::string_view path;
  std::optional<std::string_view> query;
};

UrlComponents Split(std::string_view url) {
  UrlComponents parts;
  url = url.substr(0, url.find('#'));
  // The scheme ends at the first ':' only when no '/' or '?' comes before it and it is not the
  // first character: "g:h" has scheme "g", while "./a:b" meets '/' first and stays a path.
  const size_t schemeEnd = url.find_first_of(":/?");
  if (schemeEnd != std::string_view::npos && schemeEnd > 0 && url[schemeEnd] == ':') {
    parts.scheme = url.substr(0, schemeEnd);
    url.remove_prefix(schemeEnd + 1);
  }
  if (url.substr(0, 2) == "//") {
    url.remove_prefix(2);
    // find_first_of gives npos when the authority runs to the end, and min clamps that to the
    // size: "//g" gives authority "g" and an empty path.
    const size_t end = std::min(url.find_first_of("/?"), url.size());
    parts.authority = url.substr(0, end);
    url.remove_prefix(end);
  }
  const size_t question = url.find('?');
  parts.path = url.substr(0, question);
  if (question != std::string_view::npos) parts.query = url.substr(question + 1);
  return parts;
}

// RFC 3986 section 5.2.4.
std::string RemoveDotSegments(std::string_view input) {
  std::string output;
  while (!input.empty()) {
    if (input.substr(0, 3) == "../") {
      input.remove_prefix(3);
    } else if (input.substr(0, 2) == "./") {
      input.remove_prefix(2);
    } else if (input.substr(0, 3) == "/./") {
      input.remove_prefix(2);
    } else if (input == "/.") {
      input = "/";
    } else if (input.substr(0, 4) == "/../" || input == "/..") {
      // "/.." becomes "/", otherwise "/.." goes and the next '/' stays. The last output segment
      // (from its last '/') is dropped, or all of it when there is no '/'. For example, output
      // "/b/c" with input "/../g" becomes output "/b" with input "/g".
      input = input.size() == 3 ? std::string_view("/") : input.substr(3);
      const size_t slash = output.rfind('/');
      output.erase(slash == std::string::npos ? 0 : slash);
    } else if (input == "." || input == "..") {
      input = {};
    } else {
      const size_t next = input.find('/', 1);
      output.append(input.substr(0, next));
      input.remove_prefix(next == std::string_view::npos ? input.size() : next);
    }
  }
  return output;
}

std::string Merge(const UrlComponents& base, std::string_view path) {
  if (base.authority && base.path.empty()) return "/" + std::string(path);
  const size_t slash = base.path.rfind('/');
  if (slash == std::string_view::npos) return std::string(path);
  return std::string(base.path.substr(0, slash + 1)) + std::string(path);
}

}  // namespace

std::string ResolveUrlReference(std::string_view baseUrl, std::string_view reference) {
  const UrlComponents base = Split(baseUrl);
  const UrlComponents ref = Split(reference);
  std::optional<std::string_view> scheme = base.scheme;
  std::optional<std::string_view> authority = base.authority;
  std::optional<std::string_view> query = ref.query;
  std::string path;
  if (ref.scheme) {
    scheme = ref.scheme;
    authority = ref.authority;
    path = RemoveDotSegments(ref.path);
  } else if (ref.authority) {
    authority = ref.authority;
    path = RemoveDotSegments(ref.path);
  } else if (ref.path.empty()) {
    // An empty reference path keeps the base path without dot removal, and keeps the base query
    // unless the reference has one, so "?y" replaces only the query.
    path = base.path;
    if (!ref.query) query = base.query;
  } else if (ref.path.front() == '/') {
    path = RemoveDotSegments(ref.path);
  } else {
    path = RemoveDotSegments(Merge(base, ref.path));
  }

  std::string url;
  if (scheme) url.append(*scheme).append(":");
  if (authority) url.append("//").append(*authority);
  url.append(path);
  if (query) url.append("?").append(*query);
  return url;
}
