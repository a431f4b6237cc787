// Conversions between the program's UTF-8 texts and the UTF-16 texts of the
// Unicode (W) functions.
#pragma once

#include <cstddef>
#include <string>

namespace desktop::win32 {

std::wstring Widen(const std::string& utf8);
std::string Narrow(const std::wstring& utf16);

// The first bytes of text, at most maxBytes, never cutting a character in
// two.
std::string TruncateUtf8(const std::string& text, std::size_t maxBytes);

}  // namespace desktop::win32
