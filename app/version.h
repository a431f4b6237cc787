// The program's version record.
#pragma once

#include <array>
#include <string_view>
#include <utility>

namespace quorvel {

constexpr std::string_view kVersion = "1.0.0.0";

// Keys and values, in the record's order.
constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kVersionRecord = {{
    {"CompanyName", "Zoriva"},
    {"FileDescription", "ZoveziVavi"},
    {"FileVersion", kVersion},
    {"InternalName", ""},
    {"LegalCopyright", "Copyright (C) 2026 the Quorvel developers"},
    {"LegalTrademarks", ""},
    {"OriginalFilename", ""},
    {"ProductName", "Quorvel"},
    {"ProductVersion", kVersion},
    {"Comments", "A cow that walks on the top of your windows"},
}};

}  // namespace quorvel
