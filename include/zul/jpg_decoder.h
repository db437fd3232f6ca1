/* JPEG decoder: Huffman-coded sequential and progressive JPEG with 8-bit
 * samples and one to three components, decoded into planes in the image's
 * own sampling at 1/1, 1/2, 1/4 or 1/8 scale. Plain C interface.
 *
 * Calling order: vogJpgDecoderCreate (reads the header), property calls,
 * then vogJpgDecoderScanlines once or for successive bands, or
 * vogJpgDecoderReadMCUs at any positions, then vogJpgDecoderDestroy.
 *
 * Memory. The planes are the caller's; everything the decoder takes itself
 * comes through fnMemAlloc when one is given (the system heap otherwise),
 * so a caller bounds it there. It is small whatever the frame: the context
 * and tables (about 10 KiB, plus 5 KiB per Huffman DC table and 13 KiB per
 * AC table a scan uses), the input buffer (dwSrcIOBuffSize + 672 bytes), for progressive and
 * multi-scan images one MCU row of coefficients (128 bytes per block of
 * the row) and a reader of about 2 KiB per scan, and a random-access index
 * (4 + 2 bytes per component for each entry) within its
 * VX_JPG_DECODER_PROP_INDEX_MEMSIZE budget. A Huffman table is built when
 * a scan first uses it. What a decode paints is bounded by the data:
 * vogJpgDecoderScanlines and vogJpgDecoderReadMCUs refuse an image whose
 * output at the current scale, or whose frame at full size (every block is
 * walked at every scale), exceeds 64 MiB of samples with
 * VOG_JPG_ERR_BAD_DATA, before anything is written, when the data from
 * its first scan to the end of the stream cannot hold a tenth of 2 bits per
 * block (a stream that cannot tell its size is not checked); such an
 * image gets no index either (creation with dwIndexInterval and
 * VX_JPG_DECODER_PROP_INDEX_MEMSIZE give VOG_JPG_ERR_BAD_DATA). */
#ifndef ZUL_JPG_DECODER_H
#define ZUL_JPG_DECODER_H

#include "zul/jpg_common.h"

ZUL_BEGIN_C

/* Opaque decoder handle. */
typedef MHandle VOG_JPGDECODER;

/* Creation parameters, read once by vogJpgDecoderCreate. */
typedef struct __tag_VOG_JpgDecoderParam {
  MHandle hStream;          /* HMSTREAM, or any handle fnStreamIO understands; read from its current position */
  MDWord dwIndexInterval;   /* 0 = no random-access index; n = an entry every n MCUs of each row */
  MDWord dwSrcIOBuffSize;   /* input buffer size; 0 = 4096, 1 to 255 are raised to 256, above 64 MiB refused */
  MDWord dwReserved;        /* not read */
  MDWord dwReserved2;       /* kept, never read */
  MVoid* pMemUserData;      /* last argument of fnMemAlloc and fnMemFree */
  JpgFnMemAlloc fnMemAlloc; /* optional; null = system heap. Needs fnMemFree. */
  JpgFnMemFree fnMemFree;   /* releases blocks of fnMemAlloc */
  JpgFnStreamIO fnStreamIO; /* optional; null = the MStream* functions */
} VOG_JpgDecoderParam;

/* Progress callback: (percentage, user data) -> 0 to go on, else stop. */
typedef MLong (*JpgFnProgress)(MLong lPercent, MVoid* pUserData);

/* Value of VX_JPG_DECODER_PROP_PROGRESS_CALLBACK. */
typedef struct __tag_VOG_JpgProgress {
  JpgFnProgress fnProgress;
  MVoid* pUserData;
} VOG_JpgProgress;

/* Value of VX_JPG_DECODER_PROP_INDEX: an index block (magic 0x18100C0D,
 * interval, entry count, DC count, then 32-bit bit positions and 16-bit DC
 * predictors, all little-endian) of a sequential single-scan image.
 * Get hands out the decoder's own complete block: it stays owned by the
 * decoder and is valid only until the next set of VX_JPG_DECODER_PROP_INDEX
 * or VX_JPG_DECODER_PROP_INDEX_MEMSIZE or vogJpgDecoderDestroy, whichever
 * comes first; copy it to keep it. Set copies the caller's block in, and
 * accepts it only for the same MCU grid and component count. */
typedef struct __tag_VOG_JpgIndexMemory {
  MDWord dwSize;
  MVoid* pMemory;
} VOG_JpgIndexMemory;

/* Property ids; value sizes in brackets. */
#define VX_JPG_DECODER_PROP_IMG_SIZE 0x1001u          /* get [8]: width, height */
#define VX_JPG_DECODER_PROP_PRECISION 0x1002u         /* get [4]: 8 */
#define VX_JPG_DECODER_PROP_ZOOM_SCALE 0x1003u        /* get/set [4]: 1, 2, 4, 8 */
#define VX_JPG_DECODER_PROP_COMPONENTS 0x1004u        /* get [4] */
#define VX_JPG_DECODER_PROP_PROGRESS_CALLBACK 0x1005u /* set [sizeof(VOG_JpgProgress)] */
#define VX_JPG_DECODER_PROP_ZOOM_SIZE 0x1006u         /* get [8]: scaled width, height (floor, at least 1) */
#define VX_JPG_DECODER_PROP_MCU_COUNT 0x1007u         /* get [8]: MCUs per row, MCU rows */
#define VX_JPG_DECODER_PROP_MCU_SIZE 0x1008u          /* get [8]: MCU width, height in pixels */
#define VX_JPG_DECODER_PROP_BLOCKS_PER_MCU 0x1009u    /* get [4] */
#define VX_JPG_DECODER_PROP_SUBSAMPLING 0x100Au       /* get [4]: VOG_JpgSamplingType */
#define VX_JPG_DECODER_PROP_CHROMA_RATIO 0x100Bu      /* get [8]: largest H / second H, same for V */
#define VX_JPG_DECODER_PROP_BUILD_INDEX 0x100Du       /* get [any]: skim the scan and fill the index; ends the image */
#define VX_JPG_DECODER_PROP_SCAN_MODE 0x100Eu         /* get [4]: 0 one scan, 1 progressive, 2 several scans */
#define VX_JPG_DECODER_PROP_RGB_COMPONENTS 0x100Fu    /* get [4]: components named R, G, B */
#define VX_JPG_DECODER_PROP_INDEX 0x1010u             /* get/set [sizeof(VOG_JpgIndexMemory)] */
#define VX_JPG_DECODER_PROP_STREAM 0x1011u            /* set [sizeof(MHandle)]: new input stream */
#define VX_JPG_DECODER_PROP_INDEX_MEMSIZE 0x1012u     /* set [4]: index memory budget in bytes */

/* Creates a decoder over the stream and reads the header up to the first
 * scan (through every scan for progressive and multi-scan files). */
ZUL_API MDWord vogJpgDecoderCreate(VOG_JPGDECODER* phDecoder, const VOG_JpgDecoderParam* pParam);
ZUL_API MDWord vogJpgDecoderDestroy(VOG_JPGDECODER hDecoder);
ZUL_API MDWord vogJpgDecoderGetProp(VOG_JPGDECODER hDecoder, MDWord dwPropId, MVoid* pValue, MDWord dwValueSize);
ZUL_API MDWord vogJpgDecoderSetProp(VOG_JPGDECODER hDecoder, MDWord dwPropId, MVoid* pValue, MDWord dwValueSize);

/* Decodes *plLines further image rows (lowered to the rows left and written
 * back) into the planes, each call from the top of the planes given. Whole
 * MCU rows are decoded: planes must hold a whole number of MCU rows except
 * for the image's last band. A component of width W and height H receives
 * ceil(W / scale) samples on each of ceil(H / scale) rows. */
ZUL_API MDWord vogJpgDecoderScanlines(VOG_JPGDECODER hDecoder, MByte** ppPlanes, MLong* plPitches,
                                      MVoid* pReserved, MLong* plLines);
/* Decodes a further image of identical frame from a new stream that starts
 * after its start-of-image marker, with the decoder's tables and scale. */
ZUL_API MDWord vogJpgDecoderDefaultScanlines(VOG_JPGDECODER hDecoder, MByte** ppPlanes, MLong* plPitches,
                                             MVoid* pReserved, MLong* plLines, MHandle hStream);
/* Produces pRequest->lCount MCUs from (column, row) in the request's layer.
 * A sequential single-scan image with an index jumps to the nearest entry
 * at or before the first MCU; without one it rewinds to the scan start when
 * the MCU lies behind the current position. Progressive and multi-scan
 * images keep no index: a row behind the current one re-decodes every scan
 * from its start; layers 0 and 3 give VOG_JPG_ERR_UNSUPPORTED there. */
ZUL_API MDWord vogJpgDecoderReadMCUs(VOG_JPGDECODER hDecoder, VOG_JpgMCURequest* pRequest);

/* Codec version 4.2.0 and its build text "09172010" (needs 9 bytes). */
ZUL_API MDWord vogJpgGetVersionInfo(MDWord* pdwMajor, MDWord* pdwMinor, MDWord* pdwBuild, MChar* pszText,
                                    MDWord dwTextSize);

ZUL_END_C

#endif /* ZUL_JPG_DECODER_H */
