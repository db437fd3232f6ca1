/* Vocabulary shared by the JPEG decoder and encoder: result codes, sampling
 * and raw sample layouts, data layers, the MCU request block, the memory and
 * stream adapters through which both reach the heap and their streams, and
 * the read-only tables both use. Plain C, usable from C programs. */
#ifndef ZUL_JPG_COMMON_H
#define ZUL_JPG_COMMON_H

#include <stdint.h>

#include "zul/zul_export.h"
#include "zul/zul_types.h"

ZUL_BEGIN_C

/* Result codes (32-bit unsigned). */
#define VOG_JPG_OK 0x0000u
#define VOG_JPG_ERR_PARAM 0x8001u
#define VOG_JPG_ERR_NOMEM 0x8002u
#define VOG_JPG_ERR_UNSUPPORTED 0x8008u
#define VOG_JPG_ERR_BAD_DATA 0x8010u
#define VOG_JPG_ERR_NO_INDEX 0x8040u
#define VOG_JPG_ERR_ABORTED 0x8FFFu

/* Chroma sampling class of an image. */
typedef MDWord VOG_JpgSamplingType;
#define VOG_JPG_SAMPLING_YUV420 0u
#define VOG_JPG_SAMPLING_YUV422H 1u
#define VOG_JPG_SAMPLING_YUV422V 2u
#define VOG_JPG_SAMPLING_YUV444 3u
#define VOG_JPG_SAMPLING_GRAY 4u
#define VOG_JPG_SAMPLING_OTHER 5u
#define VOG_JPG_SAMPLING_UNKNOWN 6u

/* Layout of uncompressed samples; rows of jpg_yccrun_tbl and jpg_yuv_tbl.
 * The named values are the decoder's outputs; the others are encoder input
 * layouts. */
typedef MDWord VOG_JpgRawType;
#define VOG_JPG_RAW_GRAY 0u
#define VOG_JPG_RAW_YUV420_PLANAR 1u
#define VOG_JPG_RAW_YUV422H_PLANAR 2u
#define VOG_JPG_RAW_YUV422V_PLANAR 3u
#define VOG_JPG_RAW_YUV444_PLANAR 4u
#define VOG_JPG_RAW_YUV_OTHER_PLANAR 18u
#define VOG_JPG_RAW_TYPE_COUNT 24u

/* Data layers: the first word of a request and the decoder's output mode. */
#define VOG_JPG_LAYER_STREAM 0u
#define VOG_JPG_LAYER_COEF 1u
#define VOG_JPG_LAYER_YCBCR 2u
#define VOG_JPG_LAYER_RGB 3u

/* Buffers of a request: three plane pointers and three pitches. In the
 * coefficient layer the pitch counts 16-bit coefficients. */
typedef struct __tag_VOG_JpgMCUBuffers {
  MByte** ppPlanes;
  MLong* plPitches;
} VOG_JpgMCUBuffers;

/* A request to produce (decoder) or consume (encoder) a run of MCUs. The
 * fifth word is pointer-sized; in the stream layer the decoder stores its
 * own handle there. */
typedef struct __tag_VOG_JpgMCURequest {
  MDWord dwLayer;
  MLong lCount;
  MDWord dwMCUColumn;
  MDWord dwMCURow;
  MPVoid pBuffers; /* VOG_JpgMCUBuffers*, or a codec handle in layer 0 */
} VOG_JpgMCURequest;

/* Caller-supplied allocation: (size in bytes, user data) -> block or null. */
typedef MVoid* (*JpgFnMemAlloc)(MDWord dwSize, MVoid* pUserData);
/* Release of a block that the allocation callback produced. */
typedef MVoid (*JpgFnMemFree)(MVoid* pMem, MVoid* pUserData);

/* Stream I/O callback operations. */
#define JPG_STREAM_OP_READ 0u
#define JPG_STREAM_OP_WRITE 1u
#define JPG_STREAM_OP_FLUSH 2u
#define JPG_STREAM_OP_SEEK 3u
#define JPG_STREAM_OP_TELL 4u

/* Argument pair of the stream I/O callback, two pointer-sized words:
 * read and write: (buffer address, byte count); seek: (origin 0 begin,
 * 1 end, 2 current, offset); flush and tell: unused. */
typedef struct __tag_VOG_JpgStreamIOArgs {
  intptr_t lArg0;
  intptr_t lArg1;
} VOG_JpgStreamIOArgs;

/* (operation, stream handle, argument pair) -> operation result: bytes read
 * or written, 0 for a successful seek, the position for tell. */
typedef MLong (*JpgFnStreamIO)(MDWord dwOperation, MHandle hStream, VOG_JpgStreamIOArgs* pArgs);

/* Number of slots of the custom-allocator slot table. */
#define JPG_MEM_SLOT_COUNT 18

/* Allocates dwSize bytes aligned to 16 (not cleared). With a custom
 * allocator (fnAlloc non-null and a slot table) the block comes from the
 * callback while a slot is free and the callback succeeds, else from the
 * system heap. Null when every source fails. */
ZUL_API MVoid* JpgMemAlloc(MDWord dwSize, JpgFnMemAlloc fnAlloc, MVoid** ppSlots, MVoid* pUserData);
/* Returns a block of JpgMemAlloc to where it came from. Null is ignored. */
ZUL_API MVoid JpgMemFree(MVoid* pMem, JpgFnMemFree fnFree, MVoid** ppSlots, MVoid* pUserData);
ZUL_API MVoid* JpgMemCopy(MVoid* pDst, const MVoid* pSrc, MDWord dwCount);
ZUL_API MVoid* JpgMemSet(MVoid* pDst, MByte byValue, MDWord dwCount);

/* Stream adapters: through fnStreamIO when given, else the platform streams.
 * A null stream does nothing and gives 0. Read and write results are
 * clamped to [0, count]. */
ZUL_API MLong JpgStreamRead(MHandle hStream, MVoid* pDst, MLong lCount, JpgFnStreamIO fnStreamIO);
ZUL_API MLong JpgStreamWrite(MHandle hStream, const MVoid* pSrc, MLong lCount, JpgFnStreamIO fnStreamIO);
ZUL_API MLong JpgStreamSeek(MHandle hStream, MShort sOrigin, MLong lOffset, JpgFnStreamIO fnStreamIO);
ZUL_API MLong JpgStreamTell(MHandle hStream, JpgFnStreamIO fnStreamIO);
ZUL_API MLong JpgStreamFlush(MHandle hStream, JpgFnStreamIO fnStreamIO);

/* Read-only tables shared by the decoder and the encoder. */
/* Zigzag index -> natural (row-major) position, then 16 copies of 63. */
ZUL_API extern const MByte jpg_natural_order[80];
/* Per raw type, the sample steps of Y, Cb, Cr. */
ZUL_API extern const MByte jpg_yccrun_tbl[VOG_JPG_RAW_TYPE_COUNT * 3];
/* Per raw type, its sampling class. */
ZUL_API extern const MDWord jpg_yuv_tbl[VOG_JPG_RAW_TYPE_COUNT];
/* Sampling class by 3 x largest V + largest H. */
ZUL_API extern const MDWord jpg_yuvsample_tbl[9];
/* EXTEND offsets of ITU-T T.81 F.2.2.1: entry s = -(2^s - 1). */
ZUL_API extern const MLong jpg_extend_tbl[16];
/* Per scale code, 64 cell-averaged AAN prescale factors (2^14 = 1). */
ZUL_API extern const MShort jpg_idct_scale_tbl[4 * 64];
/* Per scale code, the last zigzag position worth storing. */
ZUL_API extern const MDWord jpg_scalese_tbl[4];

ZUL_END_C

#endif /* ZUL_JPG_COMMON_H */
