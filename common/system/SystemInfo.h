#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Small questions about the program and the system it runs on. All of them
// are safe to call from any thread.

// The version item name (compared without regard to ASCII case) of the
// running program: "FileVersion" and "ProductVersion" give the program's
// version ("3.2.0"), "ProductName" "Zan Carvester", "CompanyName" "Movra".
// file may name another program; this system keeps no version items in
// program files, so only the running program's own file (the same file,
// under any path) has them. True with out set when the item exists; false
// with out empty otherwise.
bool GetVersionString(std::u16string_view name, std::u16string& out, std::u16string_view file = {});

// The user agent that this program sends with its HTTP requests. Always
// true.
bool GetUserAgent(std::u16string& out);

// Whether this is a 32-bit process on a 64-bit Windows: never here.
bool IsWow64();

// Whether the program runs with an effective user id of 0 (root).
bool IsUserAdmin();

// The system's text for an errno value, in the language of the program's
// locale, without a line break at its end. False with out empty for a value
// the system has no text for.
bool GetSystemErrorText(int code, std::u16string& out);

// Letting a window message pass a privilege filter: there is no such filter
// on this system, so there is nothing to do. Always true.
bool AllowWindowMessage(uint32_t message);
