#pragma once

#include <string>
#include <string_view>

// Resolves a URL reference (a "Location" header, for one) against the URL of
// the request it answered, as RFC 3986 section 5.2 says: an absolute URL
// stands as it is, "//host/path" keeps the scheme, "/path" keeps scheme and
// host, "?query" keeps the path, and a relative path replaces the last
// segment of the base path, with "." and ".." segments removed. The fragment
// ("#...") is dropped. Nothing is decoded or checked.
std::string ResolveUrlReference(std::string_view base, std::string_view reference);
