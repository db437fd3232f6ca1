// The abstract face of one codec and the factory that makes engines. An
// engine serves one job (decode, encode or bounds) and is then deleted.
#ifndef ZUL_CODEC_CODEC_ENG_H
#define ZUL_CODEC_CODEC_ENG_H

#include "zul/codec/zul_bitmap.h"
#include "zul/zul_export.h"
#include "zul/zul_types.h"

enum CODEC_ENG_TYPE {
  CODEC_ENG_JPEG = 1,
};

// Every operation of the base class succeeds without doing anything.
class ZUL_API CCodecEng {
 public:
  CCodecEng();
  virtual ~CCodecEng();

  virtual MLong Encoding(ZUL_Picture* pPicture, ZUL_Bitmap* pBitmap, int iQuality);
  virtual MLong Decoding(ZUL_Bitmap* pBitmap, ZUL_Picture* pPicture);
  virtual MLong PostProcessRotate(ZUL_Bitmap* pDstBitmap, ZUL_Bitmap* pSrcBitmap);
  virtual MLong PostProcessCrop(ZUL_Bitmap* pDstBitmap, ZUL_Bitmap* pSrcBitmap, __tag_rect& rcCrop);
  virtual MLong getExifData(void* pSrcStream, char* pExifData, MLong& lExifSize,
                            MLong& lThumbWidth, MLong& lThumbHeight);
  virtual MLong setExifData(void* pDstStream, char* pExifData, MLong lExifSize,
                            MLong lReserved1, MLong lReserved2);
  virtual MLong deliverBitmapInfo(__tag_BITMAP_INFO* pInfo, CBitmap* pCompressed);
  virtual MLong getImageBound(ZUL_Picture* pPicture);
  virtual void setRotateAngle(MDWord dwAngle);
};

class ZUL_API CCodecEngFactory {
 public:
  CCodecEngFactory();
  virtual ~CCodecEngFactory();

  // A CJpegCodec for CODEC_ENG_JPEG, a plain CCodecEng for any other type;
  // null only when the allocation fails. The caller deletes the engine.
  static CCodecEng* createCodecEng(CODEC_ENG_TYPE eType);
};

#endif  // ZUL_CODEC_CODEC_ENG_H
