// The photo-fix settings of a JPEG stream and what kind of XMP packet holds
// them, for the commands that read or show them.
#ifndef ZUL_TOOLS_TOOL_PHOTO_FIX_H
#define ZUL_TOOLS_TOOL_PHOTO_FIX_H

#include "zul/zul_metadata.h"

namespace zultool {

// The library's code for no packet or one another program wrote.
constexpr MLong kNoPhotoFixPacket = 12;

enum class PhotoFixPacket { kPhotoFix, kNone, kForeign };

// The stream's settings (when its packet is a photo-fix one) and its kind:
// 0, or the library's failure code (3 for a broken marker chain).
MLong ReadPhotoFix(HMSTREAM stream, PhotoFixInfo* info, PhotoFixPacket* packet);

}  // namespace zultool

#endif  // ZUL_TOOLS_TOOL_PHOTO_FIX_H
