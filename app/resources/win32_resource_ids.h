// Names and numbers of the resources in the Windows program's module beyond
// the frames (RT_BITMAP 1 to 4 and 100 to 104, by their frame numbers).
// tools/make_win32_resources writes the resource script from these, and the
// Windows platform finds the resources by them.
#pragma once

#include <cstdint>

namespace quorvel::win32_resources {

// All resources carry this language: Italian (Italy).
constexpr std::uint16_t kLanguage = 0x0410;

// RT_GROUP_ICON: the program's icon, one 48 x 48 image of 256 colours
// (RT_ICON 1). Explorer shows it for the file; LoadIconW(module, kIconName).
constexpr wchar_t kIconName[] = L"MAINICON";

// RT_BITMAP: the information box's picture, 148 x 100 at 24 bits.
constexpr int kInfoPictureId = 200;

// RT_RCDATA: the moo, a complete wave file (sound "1", found as "#1").
constexpr int kMooId = 1;

// RT_VERSION: the version record.
constexpr int kVersionId = 1;

// RT_MANIFEST: the application manifest the system reads when it starts the
// program (CREATEPROCESS_MANIFEST_RESOURCE_ID).
constexpr int kManifestId = 1;

}  // namespace quorvel::win32_resources
