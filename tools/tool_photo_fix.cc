/*
 * Reads a JPEG stream's photo-fix settings and sorts its packet into own, absent or foreign.
 */
#include "tools/tool_photo_fix.h"

namespace zultool {

MLong ReadPhotoFix(HMSTREAM stream, PhotoFixInfo* info, PhotoFixPacket* packet) {
  MLong packet_size = 0;
  MLong result = MeGetPhotoFixInfoFromExif(stream, nullptr, &packet_size);
  if (result != 0) return result;
  result = MExif_GetPhotoFixInfoFromJpegFile(stream, info);
  *packet = result == 0 ? PhotoFixPacket::kPhotoFix : packet_size == 0 ? PhotoFixPacket::kNone : PhotoFixPacket::kForeign;
  // Code 12 becomes success, since *packet already tells none from foreign.
  return result == kNoPhotoFixPacket ? 0 : result;
}

}  // namespace zultool
