// Conversion helper over the post-processing adapter: each operation runs
// one conversion from a source into a target (target first), converting the
// pixel format and scaling to the target's size, optionally rotating.
#ifndef ZUL_CODEC_BITMAP_CONVERT_H
#define ZUL_CODEC_BITMAP_CONVERT_H

#include "zul/codec/codec_geometry.h"
#include "zul/codec/zul_bitmap.h"
#include "zul/zul_export.h"
#include "zul/zul_types.h"

class ZUL_API CBitmapConvert {
 public:
  CBitmapConvert();
  virtual ~CBitmapConvert();

  // 90, 180 and 270 turn the image clockwise; any other angle converts
  // without turning.
  MLong bitmapRotate(ZUL_Bitmap* pDst, ZUL_Bitmap* pSrc, MDWord dwAngle);
  MLong bitmapCrop(ZUL_Bitmap* pDst, ZUL_Bitmap* pSrc, __tag_rect rcSrc);
  MLong bitmapFormatConvert(ZUL_Bitmap* pDst, ZUL_Bitmap* pSrc);

  // Only exactly 90, 180 and 270 are accepted; any other angle gives -1.
  MLong bitmapRotate(CBitmap* pDst, CBitmap* pSrc, float fAngle);
  MLong bitmapFormatConvert(CBitmap* pDst, CBitmap* pSrc);
  MLong bitmapScale(CBitmap* pDst, CBitmap* pSrc);
  // Does nothing and returns 0.
  MLong bitmapCrop(CBitmap* pDst, CBitmap* pSrc);
};

#endif  // ZUL_CODEC_BITMAP_CONVERT_H
