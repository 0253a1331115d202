#pragma once

#include <cstddef>
#include <string>

// The Base64 text of length bytes (RFC 4648 standard alphabet, '=' fill to a
// multiple of 4 characters, no line breaks). Used for HTTP Basic credentials.
std::string Base64Encode(const void* bytes, size_t length);
