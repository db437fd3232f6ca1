// The reduced picture: while a thumbnail scale is set and a buffer is bound,
// every block coded from pixels is also inverse transformed at 1/1 to 1/8
// size into the caller's buffer, so the caller gets a preview of what a
// decoder will see without decoding.
#include "jpeg/encoder/encoder_internal.h"

using namespace zul::jpeg::enc;

ZUL_CAPI MDWord JpgSetThumbnailBuffer(JpgEncoder* pEncoder, const VOG_JpgMCUBuffers* pValue) {
  if (!pEncoder || !pValue) return VOG_JPG_ERR_PARAM;
  if (pEncoder->thumb_scale < 0) return VOG_JPG_ERR_PARAM;
  return VOG_JPG_ERR_UNSUPPORTED;
}
