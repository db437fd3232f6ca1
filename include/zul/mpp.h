/* Pixel post-processing engine: converts a rectangle of a raw image into
 * another colour space, size and orientation in one pass.
 *
 * A job is described once (MPPCreate), run over the whole target or any
 * rectangle of it as often as needed (MPProcess, MPProcessEx) and freed
 * (MPPDestroy). Results are MPP_OK, MPP_ERR_PARAM, MPP_ERR_FORMAT or
 * MPP_ERR_NOMEM. */
#ifndef ZUL_MPP_H
#define ZUL_MPP_H

#include "zul/zul_export.h"
#include "zul/zul_types.h"

ZUL_BEGIN_C

#define MPP_OK 0
#define MPP_ERR_PARAM 2
#define MPP_ERR_FORMAT 3
#define MPP_ERR_NOMEM 4

/* The colour-space ids the adapter accepts (also in g_dwSpaceID). */
#define MPAF_RGB16_R5G6B5 0x15000454u
#define MPAF_RGB16_B5G6R5 0x15001454u
#define MPAF_RGB24_R8G8B8 0x16000777u
#define MPAF_RGB24_B8G8R8 0x16001777u
#define MPAF_RGB32_R8G8B8 0x17000777u
#define MPAF_RGB32_B8G8R8 0x17001777u
#define MPAF_RGB32_A8R8G8B8 0x37000777u
#define MPAF_RGB32_A8B8G8R8 0x37001777u
#define MPAF_RGB32_R8G8B8A8 0x37004777u
#define MPAF_RGB32_B8G8R8A8 0x37005777u
#define MPAF_YUV444_YUV 0x50000000u
#define MPAF_I420 0x50000811u
#define MPAF_I422V 0x50000801u
#define MPAF_I422H 0x50000810u
#define MPAF_I444 0x50000800u
#define MPAF_NV21 0x70000002u
#define MPAF_NV12 0x70000003u
#define MPAF_YUYV 0x50000010u
#define MPAF_YVYU 0x50000210u
#define MPAF_UYVY 0x50000410u

/* Further ids the engine parses (not in g_dwSpaceID). */
#define MPAF_YV12 0x50000A11u
#define MPAF_YV16H 0x50000A10u
#define MPAF_YV16V 0x50000A01u
#define MPAF_YV24 0x50000A00u
#define MPAF_YUV444_YVU 0x50000200u
#define MPAF_YUV444_UVY 0x50000400u
#define MPAF_YUV444_VUY 0x50000600u
#define MPAF_VYUY 0x50000610u
/* The packed 4:2:2 orders with Y1 stored before Y0. */
#define MPAF_Y1UY0V 0x50000110u
#define MPAF_Y1VY0U 0x50000310u
#define MPAF_UY1VY0 0x50000510u
#define MPAF_VY1UY0 0x50000710u
/* Planar ids with a chroma factor above 2 (horizontal H, vertical V). */
#define MPAF_PLANAR_H1V4 0x50000803u
#define MPAF_PLANAR_H2V4 0x50000813u
#define MPAF_PLANAR_H3V1 0x50000820u
#define MPAF_PLANAR_H4V1 0x50000830u
#define MPAF_Y0Y1UV 0x70000008u
#define MPAF_YUVX 0x70000009u
#define MPAF_YUV422_SP 0x70000004u
#define MPAF_YUV422_SP_VU 0x70000005u
#define MPAF_GRAY8 0x64000000u
#define MPAF_INDEXED1 0x41000000u
#define MPAF_INDEXED4 0x43000000u
#define MPAF_INDEXED8 0x44000000u

/* Colour standard, bits 12-13 of YUV, grey and semi-planar ids. */
#define MPAF_BT601_LIMITED 0x0000u
#define MPAF_BT601_FULL 0x1000u
#define MPAF_BT709_LIMITED 0x2000u
#define MPAF_BT709_FULL 0x3000u

#define MPP_SPACE_ID_COUNT 20

#ifndef ZUL_TAG_RECT_DEFINED
#define ZUL_TAG_RECT_DEFINED
/* Right and bottom are exclusive. */
typedef struct __tag_rect {
  MInt32 left;
  MInt32 top;
  MInt32 right;
  MInt32 bottom;
} MRECT, *PMRECT;

typedef struct __tag_point {
  MInt32 x;
  MInt32 y;
} MPOINT, *PMPOINT;
#endif

typedef struct __tag_MBITMAP {
  MDWord dwSpaceID;
  MDWord dwWidth;
  MDWord dwHeight;
  MInt32 lPitch[3];
  MByte* pPlane[3];
} MBITMAP, *LPMBITMAP;

typedef struct __tag_MPIXELINFO {
  MDWord dwSpaceID;
  MDWord dwWidth;
  MDWord dwHeight;
  const MByte* pPalette; /* 4 bytes per entry: blue, green, red, spare */
} MPIXELINFO, *LPMPIXELINFO;

typedef struct __tag_MPPPARAM {
  MDWord dwResampleMode; /* 2 = bilinear, else nearest */
  MDWord dwDirection;    /* bit 0 transpose, bit 1 mirror, bit 2 flip */
  MDWord dwStripMode;
  MDWord dwBlockMode;    /* 1, 2, 3, 4 or 256 = automatic */
  MDWord dwFitMode;      /* bit 0 letterbox, bit 1 crop the source */
  MDWord bDither;
  MInt32 lBrightness;
  MInt32 lContrast;
  MInt32 lSaturation;
  MPOINT ptSrcOrigin;
  MPOINT ptDstOrigin;
  MRECT rcSrcValid;      /* all zero: the whole source */
  MDWord dwAlpha;
} MPPPARAM, *LPMPPPARAM;

typedef void* MPPHandle;

ZUL_API extern const MDWord g_dwSpaceID[MPP_SPACE_ID_COUNT];

ZUL_API MRESULT MPPCreate(MPIXELINFO* pDst, MPIXELINFO* pSrc, MPPPARAM* pParam,
                          MPPHandle* phPP);
ZUL_API MRESULT MPPDestroy(MPPHandle hPP);
ZUL_API MRESULT MPProcess(MPPHandle hPP, MByte* pDstPlane[3], const MRECT* pDstRect,
                          const MInt32* pDstPitch, MByte* pSrcPlane[3],
                          const MInt32* pSrcPitch);
ZUL_API MRESULT MPProcessEx(MPPHandle hPP, MByte* pDstPlaneAtRect[3],
                            const MRECT* pBufferRect, const MRECT* pDstRect,
                            const MInt32* pDstPitch, MByte* pSrcPlane[3],
                            const MInt32* pSrcPitch);
ZUL_API MRESULT MPPAlign(MPPHandle hPP, MRECT* pDstRect, MRECT* pSrcRect);
ZUL_API MRESULT PostProcessGetVersionInfo(MDWord* pMajor, MDWord* pMinor,
                                          MDWord* pBuild, char* pText,
                                          MDWord lTextSize);

/* Rectangle and mask helpers. */
ZUL_API void MSwapRect(MRECT* pRect);
ZUL_API void RectCopy(MRECT* pDst, const MRECT* pSrc);
ZUL_API void FlipUpDownRect(const MRECT* pBounds, MRECT* pRect);
ZUL_API void MFlipLeftRightRect(const MRECT* pBounds, MRECT* pRect);
ZUL_API MDWord MGetMaskSize(MDWord dwMask);
ZUL_API MDWord MGetMaskPos(MDWord dwMask);

ZUL_END_C

#endif /* ZUL_MPP_H */
