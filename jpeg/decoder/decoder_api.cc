// Public face of the JPEG decoder: creation, properties, row decoding,
// decoding of MCU runs at any position, and the codec version.
#include <cstring>

#include "jpeg/decoder/decoder_bounds_internal.h"
#include "jpeg/decoder/decoder_index_internal.h"
#include "jpeg/decoder/decoder_internal.h"
#include "jpeg/decoder/decoder_parallel_internal.h"
#include "zul/jpg_decoder_threads.h"

using namespace zul::jpeg::dec;
using zul::ReadCause;

namespace {

#if !defined(__LP64__) && !defined(_LP64)
// The interface's 32-bit layouts.
static_assert(sizeof(VOG_JpgDecoderParam) == 36, "parameter block of nine words");
static_assert(sizeof(VOG_JpgMCURequest) == 20, "request block of five words");
static_assert(sizeof(VOG_JpgMCUBuffers) == 8, "plane and pitch array pair");
static_assert(sizeof(VOG_JpgStreamIOArgs) == 8, "stream argument pair");
static_assert(sizeof(VOG_JpgProgress) == 8, "progress callback pair");
static_assert(sizeof(VOG_JpgIndexMemory) == 8, "index memory pair");
#endif

constexpr MDWord kVersionMajor = 4;
constexpr MDWord kVersionMinor = 2;
constexpr MDWord kVersionBuild = 0;
// Eight characters plus the terminator, so sizeof is 9; vogJpgGetVersionInfo uses that figure both
// as the smallest text buffer it accepts and as the number of bytes it writes.
constexpr char kBuildDate[] = "09172010";

JpgDecContext* Context(VOG_JPGDECODER h) { return static_cast<JpgDecContext*>(h); }

// Goes by scan_mode, whereas vogJpgDecoderReadMCUs branches on the separate ctx->multi_scan field.
bool IsMultiScan(const JpgDecContext* ctx) {
  return ctx->scan_mode == kScanProgressive || ctx->scan_mode == kScanMultiple;
}

// Copies bytewise, so the caller's value pointer needs no particular alignment. It writes 8 bytes
// unasked; callers check the value size first.
void PutPair(MVoid* value, MDWord a, MDWord b) {
  const MDWord pair[2] = {a, b};
  std::memcpy(value, pair, sizeof pair);
}

void PutWord(MVoid* value, MDWord a) { std::memcpy(value, &a, sizeof a); }

// ctx->scale holds a shift count, not the denominator: 8 becomes 3, and sizes are then shifted
// right by 3. A denominator other than 1, 2, 4 or 8 returns before anything in the context
// changes.
MDWord SetScale(JpgDecContext* ctx, MDWord denominator) {
  MDWord code;
  switch (denominator) {
    case 1: code = 0; break;
    case 2: code = 1; break;
    case 4: code = 2; break;
    case 8: code = 3; break;
    default: return VOG_JPG_ERR_PARAM;
  }
  ctx->scale = code;
  // Neither call takes the scale as an argument, so ctx->scale has to be stored before them.
  JpgDecSetDeQuantScale(ctx, 0xFFFFFFFFu);
  UpdateCoefLimit(ctx);
  // No coefficient of a block decoded at another scale may survive.
  std::memset(ctx->coef, 0, 64 * sizeof(MShort));
  return VOG_JPG_OK;
}

// Binds row-decoding planes; every written row must fit its pitch.
MDWord BindPlanes(JpgDecContext* ctx, MByte** planes, MLong* pitches) {
  uint32_t raw;
  if (MDWord rc = RawTypeForSampling(ctx->sampling, &raw)) return rc;
  // This loop only checks and the second one only stores, so a bad plane or pitch in a later
  // component leaves the previous bindings whole.
  for (uint32_t i = 0; i < ctx->ncomp; ++i) {
    const JpgDecComponent* c = &ctx->components[i];
    // Samples per row after scaling, rounded up: a component 101 wide at scale code 2 gives (101 +
    // 3) >> 2 = 26. The sum is done in 64 bits so that it cannot wrap.
    const uint64_t written = (static_cast<uint64_t>(c->width) + (1u << ctx->scale) - 1) >> ctx->scale;
    const int64_t pitch = pitches[i];
    // A pitch may be negative, and then its magnitude has to cover the row. It was widened to 64
    // bits first, so even the lowest 32-bit value can be negated.
    if (!planes[i] || static_cast<uint64_t>(pitch < 0 ? -pitch : pitch) < written) return VOG_JPG_ERR_PARAM;
  }
  ctx->raw_type = raw;
  for (uint32_t i = 0; i < ctx->ncomp; ++i) {
    ctx->components[i].plane = planes[i];
    ctx->components[i].pitch = pitches[i];
    // The table holds three steps per raw type, one after the other: raw type 2, component 1 reads
    // entry 7.
    ctx->components[i].step = jpg_yccrun_tbl[3 * raw + i];
  }
  return VOG_JPG_OK;
}

}  // namespace

ZUL_CAPI MDWord vogJpgDecoderCreate(VOG_JPGDECODER* phDecoder, const VOG_JpgDecoderParam* pParam) {
  return JpgDecInit(phDecoder, pParam);
}

ZUL_CAPI MDWord vogJpgDecoderDestroy(VOG_JPGDECODER hDecoder) {
  if (!hDecoder) return VOG_JPG_ERR_PARAM;
  return JpgDecUninit(Context(hDecoder));
}

// The value size must match exactly, not merely be large enough. An unknown property returns
// VOG_JPG_OK and leaves *pValue untouched, so success alone does not prove that a value was
// written.
ZUL_CAPI MDWord vogJpgDecoderGetProp(VOG_JPGDECODER hDecoder, MDWord dwPropId, MVoid* pValue, MDWord dwValueSize) {
  if (!hDecoder || !pValue) return VOG_JPG_ERR_PARAM;
  JpgDecContext* ctx = Context(hDecoder);
  auto size_is = [&](MDWord n) { return dwValueSize == n; };
  switch (dwPropId) {
    case VX_JPG_DECODER_PROP_IMG_SIZE:
      if (!size_is(8)) return VOG_JPG_ERR_PARAM;
      PutPair(pValue, ctx->width, ctx->height);
      return VOG_JPG_OK;
    case VX_JPG_DECODER_PROP_PRECISION:
      if (!size_is(4)) return VOG_JPG_ERR_PARAM;
      PutWord(pValue, ctx->precision);
      return VOG_JPG_OK;
    case VX_JPG_DECODER_PROP_ZOOM_SCALE:
      if (!size_is(4)) return VOG_JPG_ERR_PARAM;
      PutWord(pValue, 1u << ctx->scale);
      return VOG_JPG_OK;
    case VX_JPG_DECODER_PROP_COMPONENTS:
      if (!size_is(4)) return VOG_JPG_ERR_PARAM;
      PutWord(pValue, ctx->ncomp);
      return VOG_JPG_OK;
    case VX_JPG_DECODER_PROP_ZOOM_SIZE: {
      if (!size_is(8)) return VOG_JPG_ERR_PARAM;
      // Rounds down, with a floor of 1, while BindPlanes rounds up: a width of 101 at scale code 2
      // reports 25 here, yet a component that wide needs a pitch of at least 26 there.
      const MDWord w = ctx->width >> ctx->scale, h = ctx->height >> ctx->scale;
      PutPair(pValue, w ? w : 1, h ? h : 1);
      return VOG_JPG_OK;
    }
    case VX_JPG_DECODER_PROP_MCU_COUNT:
      if (!size_is(8)) return VOG_JPG_ERR_PARAM;
      PutPair(pValue, ctx->mcus_per_row, ctx->mcu_rows);
      return VOG_JPG_OK;
    case VX_JPG_DECODER_PROP_MCU_SIZE:
      if (!size_is(8)) return VOG_JPG_ERR_PARAM;
      // Full-scale pixels, whatever ctx->scale is: sampling maxima of 2 and 1 give 16 x 8.
      PutPair(pValue, 8 * ctx->max_h, 8 * ctx->max_v);
      return VOG_JPG_OK;
    case VX_JPG_DECODER_PROP_BLOCKS_PER_MCU:
      if (!size_is(4)) return VOG_JPG_ERR_PARAM;
      PutWord(pValue, ctx->blocks_per_mcu);
      return VOG_JPG_OK;
    case VX_JPG_DECODER_PROP_SUBSAMPLING:
      if (!size_is(4)) return VOG_JPG_ERR_PARAM;
      PutWord(pValue, ctx->sampling);
      return VOG_JPG_OK;
    case VX_JPG_DECODER_PROP_CHROMA_RATIO:
      if (!size_is(8)) return VOG_JPG_ERR_PARAM;
      // With a single component there is no components[1] to divide by, so the ratio is reported
      // as 1:1.
      if (ctx->ncomp < 2)
        PutPair(pValue, 1, 1);
      else
        PutPair(pValue, ctx->max_h / ctx->components[1].h, ctx->max_v / ctx->components[1].v);
      return VOG_JPG_OK;
    // An action rather than a query: pValue must still be non-null, but neither it nor the size is
    // used.
    case VX_JPG_DECODER_PROP_BUILD_INDEX:
      return BuildIndex(ctx);
    case VX_JPG_DECODER_PROP_SCAN_MODE:
      if (!size_is(4)) return VOG_JPG_ERR_PARAM;
      PutWord(pValue, ctx->scan_mode);
      return VOG_JPG_OK;
    case VX_JPG_DECODER_PROP_RGB_COMPONENTS:
      if (!size_is(4)) return VOG_JPG_ERR_PARAM;
      PutWord(pValue, ctx->rgb ? 1 : 0);
      return VOG_JPG_OK;
    case VX_JPG_DECODER_PROP_INDEX:
      if (!size_is(sizeof(VOG_JpgIndexMemory))) return VOG_JPG_ERR_PARAM;
      return GetIndexMemory(ctx, static_cast<VOG_JpgIndexMemory*>(pValue));
    default:
      return VOG_JPG_OK;
  }
}

ZUL_CAPI MDWord vogJpgDecoderSetProp(VOG_JPGDECODER hDecoder, MDWord dwPropId, MVoid* pValue, MDWord dwValueSize) {
  if (!hDecoder || !pValue) return VOG_JPG_ERR_PARAM;
  JpgDecContext* ctx = Context(hDecoder);
  switch (dwPropId) {
    case VX_JPG_DECODER_PROP_ZOOM_SCALE: {
      if (dwValueSize != 4) return VOG_JPG_ERR_PARAM;
      MDWord denominator;
      std::memcpy(&denominator, pValue, sizeof denominator);
      return SetScale(ctx, denominator);
    }
    case VX_JPG_DECODER_PROP_PROGRESS_CALLBACK: {
      if (dwValueSize != sizeof(VOG_JpgProgress)) return VOG_JPG_ERR_PARAM;
      VOG_JpgProgress progress;
      std::memcpy(&progress, pValue, sizeof progress);
      // The pair is copied, so the caller's struct may go away after the call; what pUserData
      // points to is not copied.
      ctx->progress = progress.fnProgress;
      ctx->progress_user = progress.pUserData;
      return VOG_JPG_OK;
    }
    case VX_JPG_DECODER_PROP_INDEX: {
      if (dwValueSize != sizeof(VOG_JpgIndexMemory)) return VOG_JPG_ERR_PARAM;
      VOG_JpgIndexMemory index;
      std::memcpy(&index, pValue, sizeof index);
      return JpgDecSetIndexInfo(ctx, &index);
    }
    case VX_JPG_DECODER_PROP_STREAM: {
      if (dwValueSize != sizeof(MHandle)) return VOG_JPG_ERR_PARAM;
      MHandle stream;
      std::memcpy(&stream, pValue, sizeof stream);
      // The reader and the scan streams both receive the new handle. The header is not read again
      // here, unlike in vogJpgDecoderDefaultScanlines.
      ctx->reader->stream = stream;
      SetScanStreams(ctx, stream);
      return VOG_JPG_OK;
    }
    case VX_JPG_DECODER_PROP_INDEX_MEMSIZE: {
      if (dwValueSize != 4) return VOG_JPG_ERR_PARAM;
      MDWord budget;
      std::memcpy(&budget, pValue, sizeof budget);
      return JpgDecSetIndexByMemorySize(ctx, budget);
    }
    default:
      return VOG_JPG_OK;
  }
}

// *plLines carries the wanted rows in and the clamped count out. Planes are bound anew on each
// call, so the caller may pass different buffers every time.
ZUL_CAPI MDWord vogJpgDecoderScanlines(VOG_JPGDECODER hDecoder, MByte** ppPlanes, MLong* plPitches, MVoid*,
                                      MLong* plLines) {
  if (!hDecoder || !ppPlanes || !plPitches || !plLines) return VOG_JPG_ERR_PARAM;
  JpgDecContext* ctx = Context(hDecoder);
  if (ctx->sampling > 5) return VOG_JPG_ERR_UNSUPPORTED;
  if (MDWord rc = CheckBacking(ctx, OutputBytes(ctx))) return rc;
  if (MDWord rc = BindPlanes(ctx, ppPlanes, plPitches)) return rc;
  int64_t lines = *plLines;
  // With height 100 and 96 rows delivered, a request for 16 is cut to 4; once the image is used
  // up, the count is 0.
  const int64_t left = static_cast<int64_t>(ctx->height) - ctx->delivered;
  if (lines > left) lines = left;
  if (lines < 0) lines = 0;
  *plLines = static_cast<MLong>(lines);
  ctx->layer = VOG_JPG_LAYER_YCBCR;
  MDWord rc;
  // A false return means the threads did not take the job, and the single-threaded routine then
  // supplies rc.
  if (!DecodeOnThreads(ctx, lines, &rc))
    rc = ctx->image(ctx, static_cast<MLong>(ctx->width), static_cast<MLong>(lines));
  // Advances by the clamped count even when rc reports an error.
  ctx->delivered += lines;
  return rc;
}

ZUL_CAPI MDWord vogJpgDecoderSetThreads(VOG_JPGDECODER hDecoder, MDWord dwThreads) {
  if (!hDecoder || dwThreads > VOG_JPG_DECODER_MAX_THREADS) return VOG_JPG_ERR_PARAM;
  Context(hDecoder)->threads = dwThreads;
  return VOG_JPG_OK;
}

// Decodes another stream with an existing decoder: the header is parsed afresh, then rows go
// through vogJpgDecoderScanlines. ctx->delivered is not reset, so the row limit continues from its
// current value.
ZUL_CAPI MDWord vogJpgDecoderDefaultScanlines(VOG_JPGDECODER hDecoder, MByte** ppPlanes, MLong* plPitches,
                                             MVoid* pReserved, MLong* plLines, MHandle hStream) {
  if (!hDecoder || !hStream || !ppPlanes || !plPitches || !plLines) return VOG_JPG_ERR_PARAM;
  JpgDecContext* ctx = Context(hDecoder);
  if (IsMultiScan(ctx)) return VOG_JPG_ERR_UNSUPPORTED;
  // Recorded positions point into the previous stream.
  ClearIndexEntries(ctx);
  JpgHufReader* r = ctx->reader;
  ctx->state = kStateReadHeader;
  ctx->seen_sof = 0;
  ctx->seen_sos = 0;
  ctx->expect_same_frame = 1;
  JpgDecHufInit(r, hStream);
  MDWord rc = ctx->read_header(ctx);
  // Cleared before rc is tested, so a failed header does not leave the flag set for later header
  // reads.
  ctx->expect_same_frame = 0;
  ctx->stream_length = StreamLength(r);
  if (rc != VOG_JPG_OK) return rc;
  // The mode is tested again because the new header may have changed it since the check at the
  // top.
  if (ctx->state != kStateScanHeader || IsMultiScan(ctx)) return Refused(ReadCause::kOutOfOrder);
  // DC values are coded as differences from the previous block, so predictors left from the last
  // image would shift the new one's brightness or colour.
  for (uint32_t i = 0; i < ctx->ncomp; ++i) ctx->components[i].dc_pred = 0;
  rc = vogJpgDecoderScanlines(hDecoder, ppPlanes, plPitches, pReserved, plLines);
  // Takes back what the call just added, so the next stream starts from the same row count; after
  // an error the advance stays.
  if (rc == VOG_JPG_OK) ctx->delivered -= *plLines;
  return rc;
}

ZUL_CAPI MDWord vogJpgDecoderReadMCUs(VOG_JPGDECODER hDecoder, VOG_JpgMCURequest* pRequest) {
  if (!hDecoder || !pRequest) return VOG_JPG_ERR_PARAM;
  JpgDecContext* ctx = Context(hDecoder);
  if (pRequest->dwLayer > VOG_JPG_LAYER_RGB) return VOG_JPG_ERR_UNSUPPORTED;
  if (MDWord rc = CheckBacking(ctx, OutputBytes(ctx))) return rc;
  // Branches off before the range test, which uses the single scan's MCU counts, so the multi-scan
  // path receives a position not yet checked here.
  if (ctx->multi_scan) return MultiScanReadMCUs(ctx, pRequest);
  if (pRequest->dwMCUColumn >= ctx->scan_mcus_per_row || pRequest->dwMCURow >= ctx->scan_mcu_rows)
    return VOG_JPG_ERR_PARAM;
  // A later vogJpgDecoderScanlines call then measures its rows against the full height again.
  ctx->delivered = 0;
  if (MDWord rc = JpgDecSetReadProp(ctx, pRequest)) return rc;
  if (MDWord rc = PositionOnMcu(ctx, pRequest->dwMCUColumn, pRequest->dwMCURow)) return rc;
  // The layer test at the top keeps this index within the table.
  return ctx->layer_fn[pRequest->dwLayer](ctx, pRequest);
}

ZUL_CAPI MDWord vogJpgGetVersionInfo(MDWord* pdwMajor, MDWord* pdwMinor, MDWord* pdwBuild, MChar* pszText,
                                    MDWord dwTextSize) {
  if (!pdwMajor || !pdwMinor || !pdwBuild) return VOG_JPG_ERR_PARAM;
  *pdwMajor = kVersionMajor;
  *pdwMinor = kVersionMinor;
  *pdwBuild = kVersionBuild;
  // The numbers are already stored, so a caller may pass a null text to get them alone, and a text
  // buffer that is too small still leaves them filled in.
  if (!pszText) return VOG_JPG_OK;
  if (dwTextSize < sizeof kBuildDate) return VOG_JPG_ERR_PARAM;
  // Clearing 9 bytes and copying 8 leaves the last one as the terminator.
  std::memset(pszText, 0, sizeof kBuildDate);
  std::memcpy(pszText, kBuildDate, sizeof kBuildDate - 1);
  return VOG_JPG_OK;
}
