/* Baseline JPEG encoder: creation over an output stream, numbered
 * properties, row encoding, and the stage functions and read-only tables the
 * encoder is built from. Plain C, usable from C programs.
 *
 * Calling order: vogJpgEncoderCreate -> vogJpgEncoderSetProp (any number) ->
 * vogJpgEncoderScanlines (one or more calls covering the rows in order) ->
 * vogJpgEncoderGetProp(VX_JPG_ENCODER_PROP_FINISH) -> vogJpgEncoderDestroy. */
#ifndef ZUL_JPG_ENCODER_H
#define ZUL_JPG_ENCODER_H

#include <stdint.h>

#include "zul/jpg_common.h"
#include "zul/jpg_decoder.h"
#include "zul/zul_export.h"
#include "zul/zul_types.h"

ZUL_BEGIN_C

/* Opaque encoder handle. */
typedef MHandle VOG_JpgEncoderHandle;

/* Creation parameters, in this order. Pointer-sized where a handle or a
 * callback is held. */
typedef struct __tag_VOG_JpgEncoderParam {
  MHandle hStream;            /* output stream (platform stream or fnStreamIO's) */
  MLong lWidth;               /* 1..65535 */
  MLong lHeight;              /* 0..65535; 0 = counted from the rows encoded */
  MDWord dwDstIOBuffSize;     /* output buffer size in bytes; 0 = 4096 */
  MDWord dwRawType;           /* VOG_JpgRawType of the input rows, 0..23 */
  MDWord dwSamplingType;      /* VOG_JpgSamplingType of the JPEG */
  MBool bWriteHeaderAtCreate; /* write the headers during creation */
  MVoid* pMemUserData;        /* user data of the memory callbacks */
  JpgFnMemAlloc fnMemAlloc;   /* optional allocation callback */
  JpgFnMemFree fnMemFree;     /* optional release callback */
  JpgFnStreamIO fnStreamIO;   /* optional stream I/O callback */
} VOG_JpgEncoderParam;

/* Property ids. */
#define VX_JPG_ENCODER_PROP_QUALITY 0x2001u
#define VX_JPG_ENCODER_PROP_APP_DATA 0x2002u
#define VX_JPG_ENCODER_PROP_PROGRESS_CALLBACK 0x2003u
#define VX_JPG_ENCODER_PROP_THUMB_SCALE 0x2004u
#define VX_JPG_ENCODER_PROP_THUMB_SIZE 0x2005u
#define VX_JPG_ENCODER_PROP_THUMB_BUFFER 0x2006u
#define VX_JPG_ENCODER_PROP_IMG_SIZE 0x2007u
#define VX_JPG_ENCODER_PROP_RESTART_INTERVAL 0x2008u
#define VX_JPG_ENCODER_PROP_SUBSAMPLING 0x2009u
#define VX_JPG_ENCODER_PROP_BUFFER_SIZE 0x200Au
#define VX_JPG_ENCODER_PROP_ROTATE_DQT 0x200Bu
#define VX_JPG_ENCODER_PROP_QUALITY_MODE 0x200Cu
#define VX_JPG_ENCODER_PROP_INDEX_INTERVAL 0x200Du
#define VX_JPG_ENCODER_PROP_INDEX 0x200Eu
#define VX_JPG_ENCODER_PROP_INDEX_MEMSIZE 0x200Fu
#define VX_JPG_ENCODER_PROP_ATTACHER 0x2010u
#define VX_JPG_ENCODER_PROP_REWRITE_SIZE 0x2011u
#define VX_JPG_ENCODER_PROP_FINISH 0x2012u

/* Stage result: a DC difference or AC value too large for baseline coding. */
#define VOG_JPG_ERR_OVERFLOW 0x8004u
/* Stage result: the output stream accepted fewer bytes than asked. */
#define VOG_JPG_ERR_STREAM 0x8020u

/* Progress callback: (percentage 0..100, user data) -> 0 to go on, any other
 * value to stop with VOG_JPG_ERR_ABORTED. */
typedef MLong (*VOG_JpgEncoderFnProgress)(MLong lPercent, MVoid* pUserData);

/* Value of VX_JPG_ENCODER_PROP_PROGRESS_CALLBACK. */
typedef struct __tag_VOG_JpgEncoderProgress {
  VOG_JpgEncoderFnProgress fnProgress;
  MVoid* pUserData;
} VOG_JpgEncoderProgress;

/* Value of VX_JPG_ENCODER_PROP_IMG_SIZE, _THUMB_SIZE and _REWRITE_SIZE. */
typedef struct __tag_VOG_JpgEncoderSize {
  MLong lWidth;
  MLong lHeight;
} VOG_JpgEncoderSize;

/* Value of VX_JPG_ENCODER_PROP_INDEX (get): the index block, address first. */
typedef struct __tag_VOG_JpgEncoderIndex {
  MVoid* pMemory;
  MDWord dwSize;
} VOG_JpgEncoderIndex;

/* VX_JPG_ENCODER_PROP_THUMB_BUFFER takes a VOG_JpgMCUBuffers (planes and
 * pitches in the input raw type's layout). */

ZUL_API MDWord vogJpgEncoderCreate(VOG_JpgEncoderHandle* phEncoder, VOG_JpgEncoderParam* pParam);
ZUL_API MDWord vogJpgEncoderDestroy(VOG_JpgEncoderHandle hEncoder);
ZUL_API MDWord vogJpgEncoderSetProp(VOG_JpgEncoderHandle hEncoder, MDWord dwPropID, MVoid* pValue, MDWord lSize);
ZUL_API MDWord vogJpgEncoderGetProp(VOG_JpgEncoderHandle hEncoder, MDWord dwPropID, MVoid* pValue, MDWord lSize);
/* Encodes *plLines rows (clamped to the rows left and written back) starting
 * at row *plStartLine of the image whose row 0 the planes describe. */
ZUL_API MDWord vogJpgEncoderScanlines(VOG_JpgEncoderHandle hEncoder, MByte* pImg[3], MLong lPitch[3],
                                      MLong* plStartLine, MLong* plLines);
/* Encodes rows with the same settings into a new stream, then ends the
 * entropy-coded data there (EOI only if the trailer was not written yet). */
ZUL_API MDWord vogJpgEncoderDefaultScanlines(VOG_JpgEncoderHandle hEncoder, MByte* pImg[3], MLong lPitch[3],
                                             MLong* plStartLine, MLong* plLines, MHandle hNewStream);

/* ---- Transcoding ------------------------------------------------------------
 * An encoder with a decoder's frame, quantisation tables and restart
 * interval, writing to hStream (through the decoder's stream callback, if
 * any). dwTableMode: 0 Annex K Huffman tables, 1 the source's tables and
 * selections (single-scan sequential sources only), 2 Annex K DC tables with
 * the reduced AC tables. The decoder becomes the encoder's stream source:
 * destroying the decoder first finishes and destroys the encoder. */
ZUL_API MDWord vogJpgEncoderCreateFromDecoder(VOG_JpgEncoderHandle* phEncoder, VOG_JPGDECODER hDecoder,
                                              MHandle hStream, MDWord dwTableMode);
/* An encoder with the source encoder's frame, quantisation tables, quality,
 * restart interval and stream source; Huffman tables by dwTableMode. */
ZUL_API MDWord vogJpgEncoderCreateFromEncoder(VOG_JpgEncoderHandle* phEncoder, VOG_JpgEncoderHandle hSource,
                                              MHandle hStream, MDWord dwTableMode);
/* Encodes pRequest->lCount MCUs from the encoder's current MCU, which the
 * request's column and row must name. Layer 0 re-codes the stream source's
 * data (pBuffers: the source decoder, standing at the same MCU); layer 1
 * takes quantised coefficient blocks (pitch in bytes); layer 2 YCbCr samples
 * and layer 3 RGB565 pixels in the encoder's raw type. MCU (column, row)
 * relative to the request's first one lies at row `row` of the buffers, the
 * column restarting at 0 with each image row. */
ZUL_API MDWord vogJpgEncoderWriteMCUs(VOG_JpgEncoderHandle hEncoder, VOG_JpgMCURequest* pRequest);
/* Appends the MCUs of the second JPEG (both carry an attachment record) to
 * the first, in place: pFirst must have room for *plFirstLen + lSecondLen
 * bytes; *plFirstLen receives the new length. The first frame header is kept
 * (its height must already count the appended rows). */
ZUL_API MDWord vogJpgEncoderAttachStream(MByte* pFirst, MDWord* plFirstLen, MDWord bKeepAttachable, MByte* pSecond,
                                         MDWord lSecondLen);
/* The append step for an encoder standing at the end of the first image's
 * data: the second image's record lies at pSecond + lRecordOffset. */
ZUL_API MDWord vogJpgEncoderAttachStreamInternal(VOG_JpgEncoderHandle hEncoder, MByte* pSecond,
                                                 MDWord lRecordOffset);

/* ---- Stage functions ------------------------------------------------------
 * The encoder is built from these; they operate on the encoder's own records,
 * which are opaque to callers. */
typedef struct __tag_JpgEncoder JpgEncoder;
typedef struct __tag_JpgEncWriter JpgEncWriter;
typedef struct __tag_JpgEncComponent JpgEncComponent;

/* Forward DCT of one 8x8 block with quantisation by a 128-entry multiplier
 * table (64 multipliers, then 64 rounding terms). lStep is the byte distance
 * between neighbouring samples of a row, lPitch between rows. _HQ rounds to
 * nearest, the other truncates toward zero. */
ZUL_API MVoid JpgFDCTQ(MShort* pOut, const MByte* pSamples, MLong lStep, MLong lPitch, const MWord* pMultipliers);
ZUL_API MVoid JpgFDCTQ_HQ(MShort* pOut, const MByte* pSamples, MLong lStep, MLong lPitch, const MWord* pMultipliers);

ZUL_API MDWord JpgEncBlock(JpgEncWriter* pWriter, const MShort* pBlock, JpgEncComponent* pComponent);
ZUL_API MDWord JpgHufFlush(JpgEncWriter* pWriter);
ZUL_API MDWord JpgHufDump(JpgEncWriter* pWriter, const MByte* pData, MLong lSize);
ZUL_API MDWord JpgEncRestart(JpgEncoder* pEncoder);
ZUL_API MDWord JpgEncHufInit(JpgEncWriter* pWriter, MHandle hStream);
ZUL_API MDWord JpgEncResizeHuffBuffer(JpgEncoder* pEncoder, MDWord lSize);

ZUL_API MDWord JpgEncWriteHeader(JpgEncoder* pEncoder);
ZUL_API MDWord JpgEncWriteFileTrailer(JpgEncoder* pEncoder);
ZUL_API MDWord JpgEncReWriteImageSize(JpgEncoder* pEncoder, MLong lWidth, MLong lHeight);

ZUL_API MDWord JpgEncImage(JpgEncoder* pEncoder, MLong lWidth, MLong lLines);
ZUL_API MDWord JpgEncStreamMCU(JpgEncoder* pEncoder, MLong lMcuColumn, MLong lMcuRow);
ZUL_API MDWord JpgEncCoefMCU(JpgEncoder* pEncoder, MLong lMcuColumn, MLong lMcuRow);
ZUL_API MDWord JpgEncYCbCrMCU(JpgEncoder* pEncoder, MLong lMcuColumn, MLong lMcuRow);
ZUL_API MDWord JpgEncYCbCrLastMCU(JpgEncoder* pEncoder, MLong lMcuColumn, MLong lMcuRow);
ZUL_API MDWord JpgEncRGBMCU(JpgEncoder* pEncoder, MLong lMcuColumn, MLong lMcuRow);
ZUL_API MDWord JpgEncRGB2YCbCr(JpgEncoder* pEncoder, MLong lMcuColumn, MLong lMcuRow);
ZUL_API MDWord JpgEncCSC_RGB565_YUV420(JpgEncoder* pEncoder, MLong lMcuColumn, MLong lMcuRow);
ZUL_API MDWord JpgEncCSC_RGB565_YUV420_LastMCU(JpgEncoder* pEncoder, MLong lMcuColumn, MLong lMcuRow);
ZUL_API MDWord JpgEncStreamLayer(JpgEncoder* pEncoder, VOG_JpgMCURequest* pRequest);
ZUL_API MDWord JpgEncDataLayer(JpgEncoder* pEncoder, VOG_JpgMCURequest* pRequest);
ZUL_API MDWord JpgSetThumbnailBuffer(JpgEncoder* pEncoder, const VOG_JpgMCUBuffers* pValue);

/* ---- Read-only tables ----------------------------------------------------- */
/* ITU-T T.81 Annex K tables K.1 and K.2, natural order. */
ZUL_API extern const MWord jpg_std_luminance_quant_tbl[64];
ZUL_API extern const MWord jpg_std_chrominance_quant_tbl[64];
/* Annex K tables K.3 to K.6: 17 count bytes (the first unused), then the
 * symbols. */
ZUL_API extern const MByte jpg_bits_dc_luminance[17];
ZUL_API extern const MByte jpg_val_dc_luminance[12];
ZUL_API extern const MByte jpg_bits_dc_chrominance[17];
ZUL_API extern const MByte jpg_val_dc_chrominance[12];
ZUL_API extern const MByte jpg_bits_ac_luminance[17];
ZUL_API extern const MByte jpg_val_ac_luminance[162];
ZUL_API extern const MByte jpg_bits_ac_chrominance[17];
ZUL_API extern const MByte jpg_val_ac_chrominance[162];
/* Reduced AC tables of 41 symbols coding runs of 0 to 3 zeros only. */
ZUL_API extern const MByte jpg_bits_ac_luminance_clip[17];
ZUL_API extern const MByte jpg_val_ac_luminance_clip[41];
ZUL_API extern const MByte jpg_bits_ac_chrominance_clip[17];
ZUL_API extern const MByte jpg_val_ac_chrominance_clip[41];
/* 32768 / q rounded to nearest (entries 0 and 1: 32768). */
ZUL_API extern const MWord jpg_invquant_tbl[256];
/* 4096 / (a_u a_v) at 8u + v, a_0 = 1, a_k = sqrt(2) cos(k pi / 16). */
ZUL_API extern const MWord jpg_aanscale_tbl[64];
/* Number of bits of the values 0..31. */
ZUL_API extern const MByte jpg_valbits_tbl[32];
/* Per raw type, its input layer: 0 stream, 1 coefficients, 2 YCbCr, 3 RGB,
 * 4 and 5 not encodable. */
ZUL_API extern const MDWord jpg_layer_tbl[VOG_JPG_RAW_TYPE_COUNT];
/* Eight 16.16 tables of 256 entries for the JFIF RGB to YCbCr conversion:
 * R*19595, G*38470, B*7471+32768, -R*11059, -G*21709, B*32768+8421375,
 * -G*27439, -B*5329. */
ZUL_API extern const MLong jpg_rgb2ycc_tbl[8 * 256];
/* Sampling type 0..4 to chroma averaging mode. */
ZUL_API extern const MDWord jpg_yccsubsample_tbl[5];

ZUL_END_C

#endif /* ZUL_JPG_ENCODER_H */
