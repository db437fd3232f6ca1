/*
 * Base engine whose operations do nothing and return 0, with the factory that chooses the real
 * one: CJpegCodec is compiled in only when ZUL_CODEC_HAVE_JPEG is defined.
 */
#include "zul/codec/codec_eng.h"

#include <new>

#ifdef ZUL_CODEC_HAVE_JPEG
#include "zul/codec/jpeg_codec.h"
#endif

CCodecEng::CCodecEng() {}
CCodecEng::~CCodecEng() {}

MLong CCodecEng::Encoding(ZUL_Picture*, ZUL_Bitmap*, int) { return 0; }
MLong CCodecEng::Decoding(ZUL_Bitmap*, ZUL_Picture*) { return 0; }
MLong CCodecEng::PostProcessRotate(ZUL_Bitmap*, ZUL_Bitmap*) { return 0; }
MLong CCodecEng::PostProcessCrop(ZUL_Bitmap*, ZUL_Bitmap*, __tag_rect&) { return 0; }
MLong CCodecEng::getExifData(void*, char*, MLong&, MLong&, MLong&) { return 0; }
MLong CCodecEng::setExifData(void*, char*, MLong, MLong, MLong) { return 0; }
MLong CCodecEng::deliverBitmapInfo(__tag_BITMAP_INFO*, CBitmap*) { return 0; }
MLong CCodecEng::getImageBound(ZUL_Picture*) { return 0; }
void CCodecEng::setRotateAngle(MDWord) {}

CCodecEngFactory::CCodecEngFactory() {}
CCodecEngFactory::~CCodecEngFactory() {}

// The caller owns the returned engine. Null means that the allocation failed; a type without an
// engine of its own gets the do-nothing base engine instead.
CCodecEng* CCodecEngFactory::createCodecEng(CODEC_ENG_TYPE eType) {
#ifdef ZUL_CODEC_HAVE_JPEG
  if (eType == CODEC_ENG_JPEG) return new (std::nothrow) CJpegCodec();
#else
  (void)eType;
#endif
  return new (std::nothrow) CCodecEng();
}
