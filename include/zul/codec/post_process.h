// Post-processing adapter: runs one job of the post-processing engine
// between two raw images described as ZUL_Bitmap, CBitmap, TRNX_OFFSCREEN or
// MBITMAP, with its own fixed parameter set; a cropping variant moves the
// source planes to the corner of a rectangle. Results are the engine's codes
// (0, 2 invalid argument, 3 unsupported colour space, 4 out of memory).
#ifndef ZUL_CODEC_POST_PROCESS_H
#define ZUL_CODEC_POST_PROCESS_H

#include "zul/codec/codec_geometry.h"
#include "zul/codec/zul_bitmap.h"
#include "zul/zul_export.h"
#include "zul/zul_types.h"

class ZUL_API CPostProcess {
 public:
  CPostProcess();
  ~CPostProcess();

  // 0 when the id is one of g_dwSpaceID, else 3.
  MLong checkFormat(MDWord dwSpaceID);

  MLong DoPostProcess(MBITMAP* pSrc, MBITMAP* pDst);
  // Sources of odd size in a sub-sampled layout go through an even-padded
  // scratch image, and the edge of such a target through a scratch strip,
  // so nothing is touched outside the container's memory size.
  MLong DoPostProcess(ZUL_Bitmap* pSrc, ZUL_Bitmap* pDst);
  MLong DoPostProcess(TRNX_OFFSCREEN* pSrc, TRNX_OFFSCREEN* pDst);
  MLong DoPostProcess(MBITMAP* pSrc, TRNX_OFFSCREEN* pDst);
  MLong DoPostProcess(TRNX_OFFSCREEN* pSrc, MBITMAP* pDst);
  MLong DoPostProcess(CBitmap* pSrc, CBitmap* pDst);
  // The rectangle (right and bottom exclusive) must lie inside the source,
  // else 2.
  MLong DoPostProcessCrop(MBITMAP* pSrc, MBITMAP* pDst, __tag_rect rcSrc);
  MLong DoPostProcessCrop(ZUL_Bitmap* pSrc, ZUL_Bitmap* pDst, __tag_rect rcSrc);

  MLong BuildMBITMAP(TRNX_OFFSCREEN& offscreen, MBITMAP* pMBitmap);
  MLong BuildTRNXOFFSCREEN(MBITMAP* pMBitmap, TRNX_OFFSCREEN& offscreen);

  // Chroma factors, bits per sample of plane 0, plane count and bytes per
  // chroma sample unit of an id; each out-pointer may be null. 0 or 3.
  MLong MdUtilsFormatColorIDEx(MDWord dwSpaceID, MDWord* pdwHFactor, MDWord* pdwVFactor,
                               MDWord* pdwBitCount, MDWord* pdwPlanes, MDWord* pdwUnit);
  // Allocates zeroed planes for the id, width and height set in the bitmap
  // (pitches rounded to 32-bit words, height to a multiple of 4). 0, 3, 4.
  MLong MBitmapAlloc(MBITMAP& bitmap);
  MLong MBitmapFree(MBITMAP& bitmap);

  MDWord m_dwResampleMode;
  MDWord m_dwFitMode;
  MDWord m_dwStripMode;
  MDWord m_dwBlockMode;
  MDWord m_bDither;
  MDWord m_dwAlpha;
  // 0 none, 3 = 90, 6 = 180, 5 = 270 degrees clockwise.
  MDWord m_dwDirection;

 private:
  // The jobs on engine descriptors. A container target (bContainerDst)
  // receives only the samples its layout holds: its chroma is rounded down
  // where the engine's is rounded up.
  MLong RunJob(MBITMAP* pSrc, MBITMAP* pDst, bool bContainerDst);
  MLong RunCropJob(MBITMAP* pSrc, MBITMAP* pDst, __tag_rect rcSrc, bool bContainerDst);
  // The job's rows may be shared among threads (PostProcessThreads) on
  // jobs made again from the same descriptions and parameters.
  MLong ProcessTarget(MPPHandle hJob, const MPIXELINFO& dstInfo, const MPIXELINFO& srcInfo,
                      const MPPPARAM& param, MBITMAP* pDst, MByte** ppSrcPlane,
                      MInt32* plSrcPitch, bool bContainerDst);
};

#endif  // ZUL_CODEC_POST_PROCESS_H
