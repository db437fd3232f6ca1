// Image containers of the object layer and the pixel-format vocabulary shared
// by the Java side, the containers and the post-processing engine.
//
// ZUL_Bitmap   a raw image in one of seven YUV layouts (up to three planes);
// ZUL_Picture  a compressed image (format, size, byte buffer);
// CBitmap      the older raw image whose format is an engine colour-space id.
// A container either owns its buffer or borrows one the caller owns; a
// borrowing container never frees it.
#ifndef ZUL_CODEC_ZUL_BITMAP_H
#define ZUL_CODEC_ZUL_BITMAP_H

#include "zul/codec/codec_geometry.h"
#include "zul/zul_export.h"
#include "zul/zul_types.h"

// Pixel-format codes of the Java side and of TRNX_OFFSCREEN.
enum {
  TRNX_PAF_RGB16_B5G6R5 = 0x101,
  TRNX_PAF_RGB16_R5G6B5 = 0x105,
  TRNX_PAF_RGB24_B8G8R8 = 0x201,
  TRNX_PAF_RGB24_R8G8B8 = 0x204,
  TRNX_PAF_RGB32_B8G8R8 = 0x301,
  TRNX_PAF_RGB32_A8B8G8R8 = 0x302,
  TRNX_PAF_RGB32_R8G8B8 = 0x303,
  TRNX_PAF_RGB32_A8R8G8B8 = 0x304,
  TRNX_PAF_YUV444_YUV = 0x401,
  TRNX_PAF_YUV444_LAYOUT2 = 0x402,
  TRNX_PAF_YUV444_LAYOUT4 = 0x403,
  TRNX_PAF_YUV444_LAYOUT6 = 0x404,
  TRNX_PAF_YUYV = 0x501,
  TRNX_PAF_YVYU = 0x502,
  TRNX_PAF_UYVY = 0x503,
  TRNX_PAF_YUV422_LAYOUT6 = 0x504,
  TRNX_PAF_I420 = 0x601,
  TRNX_PAF_I422V = 0x602,
  TRNX_PAF_I422H = 0x603,
  TRNX_PAF_I444 = 0x604,
  TRNX_PAF_YUV420_LAYOUTA = 0x605,
  TRNX_PAF_NV12 = 0x801,
  TRNX_PAF_NV21 = 0x802,
};

// Raw container formats.
enum BitmapFormat {
  BITMAP_FORMAT_I420 = 0,
  BITMAP_FORMAT_NV21 = 1,
  BITMAP_FORMAT_NV12 = 2,
  BITMAP_FORMAT_YUYV = 3,
  BITMAP_FORMAT_I422H = 4,
  BITMAP_FORMAT_I422V = 5,
  BITMAP_FORMAT_I444 = 6,
  BITMAP_FORMAT_RGB32_A8R8G8B8 = 7,
  BITMAP_FORMAT_RGB32_R8G8B8 = 8,
  BITMAP_FORMAT_INVALID = 9,
};

// Compressed container formats.
enum PictureFormat {
  PICTURE_FORMAT_JPEG = 0,
  PICTURE_FORMAT_INVALID = 2,
};

// A plain copy of a bitmap's description.
typedef struct __tag_BITMAP_INFO {
  BitmapFormat eFormat;
  MLong lWidth;
  MLong lHeight;
  MLong lPitch[4];
  MLong lMemSize;
  MByte* pPlane[4];
} BITMAP_INFO;

// Offscreen descriptor. For the semi-planar codes plane[1] is the start of
// the interleaved chroma plane.
typedef struct __tag_TRNX_OFFSCREEN {
  MDWord u32PixelArrayFormat;
  MLong i32Width;
  MLong i32Height;
  MByte* ppu8Plane[4];
  MLong pi32Pitch[4];
} TRNX_OFFSCREEN;

typedef struct __tag_PICTURE_INFO {
  PictureFormat eFormat;
  MLong lWidth;
  MLong lHeight;
  MLong lDataSize;
  MByte* pData;
} PICTURE_INFO;

namespace zul {

// Memory size of a BitmapFormat at w x h, in 64 bits (0 for the formats no
// container supports and for sizes below 1). Callers that receive sizes from
// outside compare buffers against this value; a size beyond 64 bits
// saturates, so that no buffer holds it.
MInt64 BitmapFormatMemSize64(MLong format, MInt64 w, MInt64 h);

// Engine colour-space id of a BitmapFormat, 0 when it has none.
MDWord BitmapFormatSpaceId(MLong format);

}  // namespace zul

class ZUL_API ZUL_Bitmap {
 public:
  ZUL_Bitmap();
  ZUL_Bitmap(MLong lWidth, MLong lHeight, BitmapFormat eFormat, MByte** ppPlane, bool bCopy);
  ZUL_Bitmap(const ZUL_Bitmap& other);
  ZUL_Bitmap& operator=(const ZUL_Bitmap& other);
  virtual ~ZUL_Bitmap();

  // 0, or -1 for a width or height below 1. Without bCopy only ppPlane[0]
  // is used: it must hold the whole image contiguously.
  MLong BuildBitmap(MLong lWidth, MLong lHeight, BitmapFormat eFormat, MByte** ppPlane, bool bCopy);

  MLong GetWidth() const { return m_lWidth; }
  MLong GetHeight() const { return m_lHeight; }
  BitmapFormat GetFormat() const { return m_eFormat; }
  MLong* GetPitch() { return m_lPitch; }
  MByte** GetPlane() { return m_pPlane; }
  // Memory size of the format; 0 for formats 7 to 9 and sizes that do not
  // fit a signed 32-bit count.
  MLong GetMemSize() const;
  BITMAP_INFO GetBitmapInfo() const;
  // 0, or 3 for a format outside 0 to 6.
  MLong buildMBitmap(MBITMAP* pMBitmap) const;

  MLong BitmapMemAlloc();
  // As BitmapMemAlloc, with a buffer laid out as the format's image of
  // lCoverWidth x lCoverHeight (at least the bitmap's size, which stays):
  // the bitmap is that image's top-left corner, with its pitches. The JPEG
  // engine decodes into it when the decoder writes past the bitmap's edge.
  // 0 or -1.
  MLong BitmapMemAllocCovering(MLong lCoverWidth, MLong lCoverHeight);
  MLong BitmapMemFree();
  MLong DistributePlane();
  MLong CopyBitmapPlane(MByte** ppPlane);
  MLong setPlane(MByte** ppPlane);

 private:
  // Allocates and copies another bitmap's picture, row by row when its
  // pitches are not those of its own size.
  void CopyFrom(const ZUL_Bitmap& other);

  BitmapFormat m_eFormat;
  MLong m_lWidth;
  MLong m_lHeight;
  MLong m_lAllocCount;
  MLong m_lPitch[4];
  MByte* m_pPlane[4];
};

class ZUL_API ZUL_Picture {
 public:
  ZUL_Picture();
  ZUL_Picture(PictureFormat eFormat, MByte* pData, MLong lSize, bool bCopy);
  ZUL_Picture(const ZUL_Picture& other);
  ZUL_Picture& operator=(const ZUL_Picture& other);
  virtual ~ZUL_Picture();

  MLong BuildPicture(PictureFormat eFormat, MByte* pData, MLong lSize, bool bCopy);
  // An output picture over a caller buffer of lWidth x lHeight x 2 bytes.
  MLong BuildPicture(PictureFormat eFormat, MByte* pData, MLong lWidth, MLong lHeight);

  MLong GetWidth() const { return m_lWidth; }
  MLong GetHeight() const { return m_lHeight; }
  PictureFormat GetFormat() const { return m_eFormat; }
  MLong getDataSize() const { return m_lDataSize; }
  MByte* getData() const { return m_pData; }
  void setWidth(MLong lWidth) { m_lWidth = lWidth; }
  void setHeight(MLong lHeight) { m_lHeight = lHeight; }
  void setFormat(PictureFormat eFormat) { m_eFormat = eFormat; }
  void setDataSize(MLong lSize) { m_lDataSize = lSize; }
  PICTURE_INFO GetPictureInfo() const;

  MLong PictureMemAlloc();
  MLong PictureMemFree();

 private:
  PictureFormat m_eFormat;
  MLong m_lWidth;
  MLong m_lHeight;
  MLong m_lDataSize;
  MLong m_lAllocCount;
  MByte* m_pData;
};

class ZUL_API CBitmap {
 public:
  CBitmap();
  CBitmap(MLong lWidth, MLong lHeight, MDWord dwFormat, MByte* pData, bool bCopy);
  CBitmap(MLong lDataSize, MDWord dwFormat, MByte* pData, bool bCopy);
  explicit CBitmap(TRNX_OFFSCREEN* pOffscreen);
  CBitmap(const CBitmap& other);
  CBitmap& operator=(const CBitmap& other);
  // Releases nothing: a user that let the object allocate calls
  // bitmapMemFree itself.
  virtual ~CBitmap();

  void setBitmapSize(MLong lWidth, MLong lHeight);
  void setBitmapSize(MLong lDataSize);
  void setBitmapFormat(MDWord dwFormat) { m_dwFormat = dwFormat; }
  void setBitmapPitch(MLong* plPitch);
  MLong getBitmapWidth() const { return m_lWidth; }
  MLong getBitmapHeight() const { return m_lHeight; }
  MDWord getBitmapFormat() const { return m_dwFormat; }
  MLong getBitmapDataSize() const { return m_lDataSize; }
  MLong* getBitmapPitch() { return m_lPitch; }
  MByte** getBitmapPlane() { return m_pPlane; }

  MLong bitmapMemAlloc();
  MLong bitmapMemFree();
  MLong distributePlane();
  MLong copyBitmapPlane(MByte** ppPlane);
  MLong setBitmapPlane(MByte** ppPlane);
  MLong getTrnxOffScreen(TRNX_OFFSCREEN* pOffscreen);

 private:
  MDWord m_dwFormat;
  MLong m_lWidth;
  MLong m_lHeight;
  MLong m_lDataSize;
  MLong m_lPitch[3];
  MByte* m_pPlane[3];
  // The buffer this object allocated itself (the only one bitmapMemFree
  // releases); null while plane 0 is borrowed.
  MByte* m_pOwned;
};

#endif  // ZUL_CODEC_ZUL_BITMAP_H
