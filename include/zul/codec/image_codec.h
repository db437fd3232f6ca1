// The codec façade: one object per job through which the Java binding
// decodes, crops, encodes or queries the bounds of an image, and the
// whole-file helpers the file entry points use.
#ifndef ZUL_CODEC_IMAGE_CODEC_H
#define ZUL_CODEC_IMAGE_CODEC_H

#include "zul/codec/codec_eng.h"
#include "zul/codec/zul_bitmap.h"
#include "zul/zul_export.h"
#include "zul/zul_types.h"

// Memory. Every container is refused above 2^31 - 1 bytes. Beyond the
// caller's buffers, the decode job of a W x H image takes the decoded image
// in the target's format at W' x H', the image at the smallest of the
// scales 1/8, 1/4, 1/2 and 1 whose size still covers the target, rounded
// up to even; unless the decoder writes straight into it, a scratch of
// 3 x W' x H' bytes; and the decoder's own memory (zul/jpg_decoder.h) with
// an input buffer of 47 KiB and a random-access index of at most 10 MiB
// (4 + 2 bytes per component for each MCU while that fits). The crop job
// decodes the same way at full size (W' x H' = W x H rounded up to even).
// A decode or crop that would take more than 64 MiB, or of a frame with
// more than 64 MiB of samples at full size, is refused before it allocates
// when the file cannot hold a tenth of 2 bits per block of its frame (the
// decode job gives 0x8010, the crop job 1): only the decoder's context,
// tables and input buffer have been taken. The bounds job takes only the
// decoder's own memory with an index of at most 10 KiB; the encode job
// takes the source copied to 4:2:0 or 4:2:2 planes and the coded file.
class ZUL_API ImageCodec {
 public:
  ImageCodec();
  ~ImageCodec();

  // Neither image is owned.
  void initParam(ZUL_Bitmap* pBitmap, ZUL_Picture* pPicture);
  void setQuality(int iQuality);
  void setCodecEngType(CODEC_ENG_TYPE eType);
  void setRotateAngle(int iAngle);
  // Threads the decoder may use for the decode and crop jobs
  // (vogJpgDecoderSetThreads, which also holds the file's scan data for the
  // decode), and the decode job's conversion into the bitmap; 0 or 1, the
  // default, keeps them on the calling thread.
  void setDecodeThreads(int iThreads);

  // Decodes the picture into the bitmap's buffer at the bitmap's size and
  // format, turned by the angle (for 90 and 270 the bitmap has the rotated
  // size). 0 or the first failure code.
  MLong DecodingRotate();
  // Decodes at full size and writes the rectangle (image coordinates, right
  // and bottom exclusive), scaled, into the bitmap. 1 when the decode fails,
  // 2 for a rectangle outside the image.
  MLong decodingCrop(__tag_rect& rcCrop);
  // 0 on success, 1 on failure.
  MLong Encoding();
  // Stores the image's size, each rounded up to even, into the picture.
  MLong getImageBound(ZUL_Picture* pPicture);

  // 0, 1 for a null path, 4104 for a path that is not a readable regular
  // file, 4102 for a file of 2^31 bytes or more.
  MLong GetFileSize(MLong& lSize, unsigned char* pPath);
  // Reads up to lSize bytes: 0, 1 for a null path, 4102 when nothing was
  // read (or the file has 2^31 bytes or more), 4104 when the path is not a
  // readable regular file.
  MLong GetFileData(unsigned char* pBuffer, MLong lSize, unsigned char* pPath);
  void DumpData(char* pPath, void* pData, MLong lSize);
  void DumpDataMode(char* pPath, void* pData, MLong lSize, int iMode);

 private:
  ZUL_Bitmap* m_pBitmap;
  ZUL_Picture* m_pPicture;
  CODEC_ENG_TYPE m_eEngType;
  int m_iQuality;
  int m_iRotateAngle;
  int m_iDecodeThreads;
};

#endif  // ZUL_CODEC_IMAGE_CODEC_H
