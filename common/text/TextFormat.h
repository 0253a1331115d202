#pragma once

#include <fmt/format.h>

#include <string>
#include <string_view>
#include <type_traits>

#include "common/text/Utf.h"

// Formatting through {fmt}; there is no printf-style formatting.
//
// A format string is narrow UTF-8 text in {fmt}'s syntax ("{}", "{:08X}",
// "{:>5}"), checked against the arguments at compile time. Wide text can be
// passed as an argument (std::u16string, std::u16string_view, const char16_t*,
// a char16_t literal or a single char16_t): it is written as UTF-8, and the
// wide functions convert the whole result back to UTF-16. Both conversions
// are lossless (Utf.h), so wide arguments reach the result unchanged,
// reserved units included.
//
// When formatting fails at run time (a bad dynamic width, say) the output
// string keeps its previous content. An empty result is assigned like any
// other.

// A wide text argument on its way into {fmt}.
struct WideFormatArg {
  std::u16string_view text;
};

template <>
struct fmt::formatter<WideFormatArg> : fmt::formatter<fmt::string_view> {
  auto format(const WideFormatArg& arg, fmt::format_context& ctx) const {
    return fmt::formatter<fmt::string_view>::format(WideToUtf8(arg.text), ctx);
  }
};

namespace text_format_detail {

template <typename T>
decltype(auto) Adapt(const T& value) {
  if constexpr (std::is_same_v<T, char16_t>) {
    return WideFormatArg{std::u16string_view(&value, 1)};
  } else if constexpr (std::is_convertible_v<const T&, std::u16string_view>) {
    return WideFormatArg{std::u16string_view(value)};
  } else {
    return (value);
  }
}

template <typename T>
using Adapted = std::remove_cvref_t<decltype(Adapt(std::declval<const T&>()))>;

template <typename... Args>
bool Format(std::string& out, fmt::string_view format, const Args&... args) {
  try {
    out = fmt::vformat(format, fmt::make_format_args(Adapt(args)...));
    return true;
  } catch (const fmt::format_error&) {
    return false;
  }
}

}  // namespace text_format_detail

// The format string type of the functions below: {fmt}'s, checked against the
// arguments as they reach {fmt} (wide text as WideFormatArg).
template <typename... Args>
using TextFormatString = fmt::format_string<text_format_detail::Adapted<Args>...>;

// Formats into out (narrow, UTF-8); returns out.
template <typename... Args>
std::string& FormatStringA(std::string& out, TextFormatString<Args...> format, const Args&... args) {
  text_format_detail::Format(out, format, args...);
  return out;
}

// Formats into out (wide); returns out.
template <typename... Args>
std::u16string& FormatStringW(std::u16string& out, TextFormatString<Args...> format, const Args&... args) {
  std::string narrow;
  if (text_format_detail::Format(narrow, format, args...)) out = Utf8ToWide(narrow);
  return out;
}

// The formatted text as a new wide string (empty when formatting fails).
template <typename... Args>
std::u16string MakeFormatStringW(TextFormatString<Args...> format, const Args&... args) {
  std::u16string out;
  FormatStringW(out, format, args...);
  return out;
}
