// The JPEG codec engine: decodes a ZUL_Picture into a ZUL_Bitmap at the
// largest power-of-two reduction that still covers the requested size, in
// the JPEG's own chroma sampling; reports bounds; and hands rotation and
// cropping to the conversion helper. Encoding and the metadata hooks are the
// encoding side of the same engine. One object serves one job.
#ifndef ZUL_CODEC_JPEG_CODEC_H
#define ZUL_CODEC_JPEG_CODEC_H

#include "zul/codec/codec_eng.h"
#include "zul/codec/codec_geometry.h"
#include "zul/codec/zul_bitmap.h"
#include "zul/jpg_decoder.h"
#include "zul/zul_export.h"
#include "zul/zul_stream.h"
#include "zul/zul_types.h"

class ZUL_API CJpegCodec : public CCodecEng {
 public:
  CJpegCodec();
  ~CJpegCodec() override;

  MLong Encoding(ZUL_Picture* pPicture, ZUL_Bitmap* pBitmap, int iQuality) override;
  // On entry the bitmap's width and height are the wanted size; on success
  // it owns the decoded image (even-rounded scaled size, the JPEG's
  // sampling). Returns 0 or a codec result code.
  MLong Decoding(ZUL_Bitmap* pBitmap, ZUL_Picture* pPicture) override;
  MLong PostProcessRotate(ZUL_Bitmap* pDstBitmap, ZUL_Bitmap* pSrcBitmap) override;
  MLong PostProcessCrop(ZUL_Bitmap* pDstBitmap, ZUL_Bitmap* pSrcBitmap, __tag_rect& rcCrop) override;
  MLong getExifData(void* pSrcStream, char* pExifData, MLong& lExifSize, MLong& lThumbWidth,
                    MLong& lThumbHeight) override;
  MLong setExifData(void* pDstStream, char* pExifData, MLong lExifSize, MLong lReserved1,
                    MLong lReserved2) override;
  MLong deliverBitmapInfo(__tag_BITMAP_INFO* pInfo, CBitmap* pCompressed) override;
  // Stores the image size, each rounded up to even, into the picture.
  MLong getImageBound(ZUL_Picture* pPicture) override;
  void setRotateAngle(MDWord dwAngle) override;
  // Threads the decoder of a whole-image decode may use
  // (vogJpgDecoderSetThreads), and the conversions of PostProcessRotate and
  // PostProcessCrop as far as their bytes allow; 0 or 1, the default, keeps
  // them on the calling thread, and so does a count the decoder refuses
  // (above VOG_JPG_DECODER_MAX_THREADS).
  void setDecodeThreads(MDWord dwThreads);

  // 1, 2, 4 or 8: the largest reduction at which the decoded image still
  // covers the target in both directions.
  MLong GetDecodeScaleSize(__tag_point ptSrc, __tag_point ptDst);
  MLong getBitmapFormat(VOG_JpgSamplingType eSampling);
  MLong getRawType(MLong lBitmapFormat);
  MLong getSamplingType(MLong lBitmapFormat);

  // Allocation callbacks handed to the decoder and the encoder.
  static MVoid* JMemAlloc(MDWord dwSize, MVoid* pUserData);
  static MVoid JMemFree(MVoid* pMem, MVoid* pUserData);

  MLong createDecoder(MLong lLength, unsigned char** ppPlanes);
  MLong destroyDecoder();
  MLong initDecoderProp(MLong& lScale, __tag_point& ptImageSize, __tag_point& ptScaledSize,
                        MLong& lIndexMemSize, VOG_JpgSamplingType& eSampling);
  MLong initDecoderDstPlane(VOG_JpgSamplingType eSampling, MLong lWidth, MLong lHeight);
  MLong clearDecoderDstPlane();

 private:
  MByte* m_pPlane[3];
  MLong m_lPitch[3];
  MLong m_lWidth;
  MLong m_lHeight;
  VOG_JpgSamplingType m_eSampling;
  VOG_JPGDECODER m_hDecoder;
  HMSTREAM m_hStream;
  VOG_JpgDecoderParam m_decoderParam;
  MDWord m_dwRotateAngle;
  MDWord m_dwDecodeThreads;
};

#endif  // ZUL_CODEC_JPEG_CODEC_H
