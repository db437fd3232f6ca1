/*
 * Front for CPostProcess that keeps no state: each working method builds a fresh engine on the
 * stack, passes it the source first and the destination second, the reverse of its own parameter
 * order, and returns the engine's result unchanged. A turn is requested by setting the engine's
 * direction before the call; a plain format conversion leaves that direction as constructed.
 */
#include "zul/codec/bitmap_convert.h"

#include "zul/codec/post_process.h"

namespace {

// Engine direction flags of a clockwise turn; 0 (none) for other angles.
MDWord DirectionOfAngle(MDWord angle) {
  switch (angle) {
    case 90: return 3;
    case 180: return 6;
    case 270: return 5;
    default: return 0;
  }
}

}  // namespace

CBitmapConvert::CBitmapConvert() {}
CBitmapConvert::~CBitmapConvert() {}

MLong CBitmapConvert::bitmapRotate(ZUL_Bitmap* pDst, ZUL_Bitmap* pSrc, MDWord dwAngle) {
  CPostProcess pp;
  pp.m_dwDirection = DirectionOfAngle(dwAngle);
  return pp.DoPostProcess(pSrc, pDst);
}

MLong CBitmapConvert::bitmapCrop(ZUL_Bitmap* pDst, ZUL_Bitmap* pSrc, __tag_rect rcSrc) {
  CPostProcess pp;
  return pp.DoPostProcessCrop(pSrc, pDst, rcSrc);
}

MLong CBitmapConvert::bitmapFormatConvert(ZUL_Bitmap* pDst, ZUL_Bitmap* pSrc) {
  CPostProcess pp;
  return pp.DoPostProcess(pSrc, pDst);
}

// An angle other than exactly 90, 180 or 270, 0 included, returns -1 before the engine runs,
// whereas the ZUL_Bitmap overload maps it to direction 0 and still converts.
MLong CBitmapConvert::bitmapRotate(CBitmap* pDst, CBitmap* pSrc, float fAngle) {
  CPostProcess pp;
  if (fAngle == 90.0f) {
    pp.m_dwDirection = 3;
  } else if (fAngle == 180.0f) {
    pp.m_dwDirection = 6;
  } else if (fAngle == 270.0f) {
    pp.m_dwDirection = 5;
  } else {
    return -1;
  }
  return pp.DoPostProcess(pSrc, pDst);
}

MLong CBitmapConvert::bitmapFormatConvert(CBitmap* pDst, CBitmap* pSrc) {
  CPostProcess pp;
  return pp.DoPostProcess(pSrc, pDst);
}

MLong CBitmapConvert::bitmapScale(CBitmap* pDst, CBitmap* pSrc) {
  return bitmapFormatConvert(pDst, pSrc);
}

MLong CBitmapConvert::bitmapCrop(CBitmap*, CBitmap*) { return 0; }
