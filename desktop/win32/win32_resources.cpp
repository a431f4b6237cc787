/*
 * Looks up the running module's embedded bitmaps by number and raw data by name, and returns
 * read-only views straight into the mapped image, with nothing copied or freed. Both lookups turn
 * away unusable keys first, then pass the result of FindResourceW to one helper, so a resource
 * that is missing, fails to load or has no bytes comes back as nullopt.
 */
#include "desktop/win32/win32_resources.h"

#include "desktop/win32/win32_text.h"
#include "desktop/win32/windows_api.h"

namespace desktop::win32 {

namespace {

// Resource identifiers are 16-bit.
constexpr std::int32_t kMaxResourceId = 0xFFFF;

std::optional<std::span<const std::uint8_t>> BytesOf(HRSRC found) {
    if (!found) return std::nullopt;
    HMODULE module = GetModuleHandleW(nullptr);
    HGLOBAL loaded = LoadResource(module, found);
    if (!loaded) return std::nullopt;
    const void* data = LockResource(loaded);
    const DWORD size = SizeofResource(module, found);
    if (!data || size == 0) return std::nullopt;
    // Resources stay mapped with the module for the life of the process.
    return std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(data), size);
}

}  // namespace

std::optional<std::span<const std::uint8_t>> Win32Resources::FindBitmap(std::int32_t id) const {
    // MAKEINTRESOURCEW keeps only the low 16 bits, so without the upper bound 65537 would find
    // resource 1.
    if (id < 1 || id > kMaxResourceId) return std::nullopt;
    return BytesOf(FindResourceW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id), RT_BITMAP));
}

std::optional<std::span<const std::uint8_t>> Win32Resources::FindRcData(const std::string& name) const {
    if (name.empty()) return std::nullopt;
    const std::wstring wide = Widen(name);
    if (wide.empty()) return std::nullopt;
    return BytesOf(FindResourceW(GetModuleHandleW(nullptr), wide.c_str(), RT_RCDATA));
}

}  // namespace desktop::win32
