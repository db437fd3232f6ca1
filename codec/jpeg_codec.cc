/*
 * Decodes JPEG data held in memory into planar bitmaps and answers size queries, with one decoder
 * and one stream per operation. createDecoder opens both, initDecoderProp sets the scale and reads
 * the sizes, and destroyDecoder ends the operation on the way out. Decoding lets the decoder write
 * into the bitmap's own planes where the sampling permits, then fills what was not written. The
 * rotate angle and thread count outlive an operation and must be set before the calls that use
 * them; turning and cropping go through CBitmapConvert.
 */
#include "zul/codec/jpeg_codec.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "codec/bitmap_format_internal.h"
#include "codec/post_process_threads_internal.h"
#include "jpeg/decoder/decoder_bounds_internal.h"
#include "platform/log_internal.h"
#include "zul/codec/bitmap_convert.h"
#include "zul/jpg_decoder_threads.h"
#include "zul/zul_mem.h"
#include "zul/zul_time.h"

namespace {

constexpr MDWord kSrcIOBuffSize = 48128;
// Index memory offered to the decoder: 10 MiB for a real decode, 10 KiB where only the size is
// asked for.
constexpr MLong kDecodeIndexMemSize = 0xa00000;
constexpr MLong kBoundIndexMemSize = 10240;
constexpr MInt64 kMaxDecodeBufferBytes = INT32_MAX;
// The zero point of 8-bit chroma; written into luma as well, it gives mid grey.
constexpr MByte kNeutralChroma = 128;

inline long ElapsedMs(MDWord start) { return static_cast<long>(MGetCurTimeStamp() - start); }
// 5 gives 6 and 6 stays 6.
inline MLong EvenUp(MLong n) { return (n + 1) & ~static_cast<MLong>(1); }
// For n of 0 or more and d above 0: 101 by 2 gives 51.
inline MLong CeilDiv(MLong n, MLong d) { return (n + d - 1) / d; }

// The threads a conversion after the decode may use: the decoder's, one
// where the decoder refuses the count.
inline unsigned DecodeThreadCount(MDWord threads) {
  // 0 passes through unchanged; only a count above the decoder's maximum is replaced by 1.
  return threads <= VOG_JPG_DECODER_MAX_THREADS ? static_cast<unsigned>(threads) : 1u;
}

// Samples per row and rows of one plane.
struct PlaneSize {
  MLong width;
  MLong height;
};

// The format whose geometry the decoder's planes of a sampling follow. A
// sampling with a factor above 2 (or none the decoder names) counts as
// 4:4:4 here: full-size chroma planes hold whatever it writes.
MDWord DecodedSpaceId(VOG_JpgSamplingType sampling) {
  switch (sampling) {
    case VOG_JPG_SAMPLING_YUV420: return MPAF_I420;
    case VOG_JPG_SAMPLING_YUV422H: return MPAF_I422H;
    case VOG_JPG_SAMPLING_YUV422V: return MPAF_I422V;
    // Gray names a format of its own here so that its chroma counts as unwritten, although the
    // bitmap that receives it is I420; CompletePlane then makes those planes neutral.
    case VOG_JPG_SAMPLING_GRAY: return MPAF_GRAY8;
    default: return MPAF_I444;
  }
}

zul::PixelFormat GeometryOf(MDWord id) {
  zul::PixelFormat f;
  // The result is not looked at, so pass only ids that have a description, as the callers do with
  // their fixed constants.
  zul::DescribePixelFormat(id, &f);
  return f;
}

// What the decoder writes of each component at the scale: a component of
// W x H receives ceil(W / scale) samples on ceil(H / scale) rows (T.81
// A.1.1 gives the component sizes from the sampling factors, rounded up).
void WrittenSizes(VOG_JpgSamplingType sampling, __tag_point image, MLong scale, PlaneSize out[3]) {
  const zul::PlaneExtent e =
      zul::PlaneExtents(GeometryOf(DecodedSpaceId(sampling)), image.x, image.y, zul::kChromaUp);
  // The rounding happens twice, first for the sampling and then for the scale. A 4:2:0 image 101
  // wide at scale 2 gets 51 luma samples; its chroma is 51 wide at full size and 26 after scaling.
  for (int i = 0; i < 3; ++i) {
    out[i] = {CeilDiv(static_cast<MLong>(e.width[i]), scale), CeilDiv(static_cast<MLong>(e.height[i]), scale)};
  }
}

// Plane sizes of a container layout (chroma rounded down as the layouts are).
void LayoutSizes(MLong format, MLong w, MLong h, PlaneSize out[3]) {
  zul::PixelFormat f;
  zul::BitmapFormatGeometry(format, &f);
  // Decoding passes even sizes, so halving loses nothing here: 52 gives 26.
  const zul::PlaneExtent e = zul::PlaneExtents(f, w, h, zul::kChromaDown);
  for (int i = 0; i < 3; ++i) out[i] = {static_cast<MLong>(e.width[i]), static_cast<MLong>(e.height[i])};
}

// Completes a plane of which only the top-left `have` samples were written:
// the missing columns and rows repeat the last written ones, and a plane of
// which nothing was written becomes neutral grey.
void CompletePlane(MByte* plane, MLong pitch, PlaneSize size, PlaneSize have) {
  if (plane == nullptr || size.width <= 0 || size.height <= 0) return;
  // More written than the plane holds is cut to the plane, so an oversized `have` leaves nothing
  // to fill.
  const MLong haveW = have.width < size.width ? have.width : size.width;
  const MLong haveH = have.height < size.height ? have.height : size.height;
  // Must be caught before the steps below, which read the last written column and row and would
  // otherwise index -1.
  if (haveW <= 0 || haveH <= 0) {
    for (MLong y = 0; y < size.height; ++y) {
      std::memset(plane + static_cast<ptrdiff_t>(y) * pitch, kNeutralChroma,
                  static_cast<size_t>(size.width));
    }
    return;
  }
  // Columns come before rows, so that the row copied downwards is already complete. With 7x5
  // samples written of 8x6, column 7 repeats column 6 on rows 0 to 4, then row 5 becomes a copy of
  // the whole of row 4.
  if (haveW < size.width) {
    for (MLong y = 0; y < haveH; ++y) {
      MByte* row = plane + static_cast<ptrdiff_t>(y) * pitch;
      std::memset(row + haveW, row[haveW - 1], static_cast<size_t>(size.width - haveW));
    }
  }
  const MByte* last = plane + static_cast<ptrdiff_t>(haveH - 1) * pitch;
  for (MLong y = haveH; y < size.height; ++y) {
    std::memcpy(plane + static_cast<ptrdiff_t>(y) * pitch, last, static_cast<size_t>(size.width));
  }
}

// Nearest-neighbour resampling of a chroma plane of an image whose
// sampling has a factor above 2 into the 4:2:0 plane of the bitmap.
void ResampleChromaTo420(const MByte* src, MLong srcPitch, PlaneSize srcSize, MLong ratioX,
                         MLong ratioY, MByte* dst, MLong dstPitch, PlaneSize dstSize) {
  // Without source samples the target is left as it was; the clamps below would otherwise give
  // index -1.
  if (srcSize.width <= 0 || srcSize.height <= 0) return;
  for (MLong y = 0; y < dstSize.height; ++y) {
    // Row y of a 4:2:0 plane stands for luma row 2y, and dividing by the image's own ratio gives
    // the source row. With ratio 4, rows 0 to 5 read 0, 0, 1, 1, 2, 2; with ratio 1 they read
    // every second row.
    MLong sy = (2 * y) / ratioY;
    // The bitmap's size is rounded up to even, so its last row or column can lie past the source;
    // the nearest one is repeated. The same holds for sx.
    if (sy >= srcSize.height) sy = srcSize.height - 1;
    const MByte* srow = src + static_cast<ptrdiff_t>(sy) * srcPitch;
    MByte* drow = dst + static_cast<ptrdiff_t>(y) * dstPitch;
    for (MLong x = 0; x < dstSize.width; ++x) {
      MLong sx = (2 * x) / ratioX;
      if (sx >= srcSize.width) sx = srcSize.width - 1;
      drow[x] = srow[sx];
    }
  }
}

}  // namespace

// Zeroed handles and planes tell the destructor and initDecoderDstPlane that there is nothing to
// release or reuse yet.
CJpegCodec::CJpegCodec()
    : m_pPlane{nullptr, nullptr, nullptr}, m_lPitch{0, 0, 0}, m_lWidth(0), m_lHeight(0),
      m_eSampling(VOG_JPG_SAMPLING_UNKNOWN), m_hDecoder(nullptr), m_hStream(nullptr),
      m_dwRotateAngle(0), m_dwDecodeThreads(0) {
  std::memset(&m_decoderParam, 0, sizeof m_decoderParam);
}

void CJpegCodec::setDecodeThreads(MDWord dwThreads) { m_dwDecodeThreads = dwThreads; }

// Every operation releases what it created before it returns; these calls
// only matter for a job that was abandoned half-way.
CJpegCodec::~CJpegCodec() {
  if (m_pPlane[0] != nullptr) MMemFree(nullptr, m_pPlane[0]);
  if (m_hDecoder != nullptr || m_hStream != nullptr) destroyDecoder();
}

// Hooks with the signature the decoder expects; the second argument is ignored and both use the
// same MMem heap.
MVoid* CJpegCodec::JMemAlloc(MDWord dwSize, MVoid*) { return MMemAlloc(nullptr, dwSize); }
MVoid CJpegCodec::JMemFree(MVoid* pMem, MVoid*) { MMemFree(nullptr, pMem); }

// Opens the stream and a decoder on the compressed bytes in ppPlanes[0]. The caller's memory is
// handed to the stream by pointer and must stay valid until destroyDecoder. On failure both
// handles are null again, so the caller returns without cleaning up; after success it must call
// destroyDecoder on each path.
MLong CJpegCodec::createDecoder(MLong lLength, unsigned char** ppPlanes) {
  MByte* data = ppPlanes != nullptr ? ppPlanes[0] : nullptr;
  // A null buffer would open a growable (empty) stream instead.
  m_hStream = (data != nullptr && lLength > 0) ? MStreamOpenFromMemoryBlock(data, lLength) : nullptr;
  zul::LogInfo("lJpgfileLen:%ld,pSrcPlane[0]:%p", static_cast<long>(lLength),
               static_cast<void*>(data));
  if (m_hStream == nullptr) {
    zul::LogError("hJpg initialize failed.");
    return VOG_JPG_ERR_BAD_DATA;
  }
  std::memset(&m_decoderParam, 0, sizeof m_decoderParam);
  m_decoderParam.hStream = m_hStream;
  m_decoderParam.dwIndexInterval = 0;
  m_decoderParam.dwSrcIOBuffSize = kSrcIOBuffSize;
  m_decoderParam.fnMemAlloc = &CJpegCodec::JMemAlloc;
  m_decoderParam.fnMemFree = &CJpegCodec::JMemFree;
  const MDWord result = vogJpgDecoderCreate(&m_hDecoder, &m_decoderParam);
  zul::LogInfo("vogJpgDecoderCreate dwIndexInterval:%ld,dwSrcIOBuffSize:%ld",
               static_cast<long>(m_decoderParam.dwIndexInterval),
               static_cast<long>(m_decoderParam.dwSrcIOBuffSize));
  if (result != VOG_JPG_OK) {
    zul::LogError("createDecoder ret:%d", static_cast<int>(result));
    zul::LogError("vogJpgDecoderCreate failed.");
    m_hDecoder = nullptr;
    // The stream was opened before the decoder and is not released by the failed create, so it is
    // closed here.
    MStreamClose(m_hStream);
    m_hStream = nullptr;
    return static_cast<MLong>(result);
  }
  // The result is ignored: a refused count is no reason to fail the decode. Counts of 0 and 1 make
  // no call at all.
  if (m_dwDecodeThreads > 1) vogJpgDecoderSetThreads(m_hDecoder, m_dwDecodeThreads);
  return 0;
}

MLong CJpegCodec::destroyDecoder() {
  // The decoder goes first because it was created on the stream. Handles are nulled afterwards, so
  // a second call does nothing.
  if (m_hDecoder != nullptr) vogJpgDecoderDestroy(m_hDecoder);
  m_hDecoder = nullptr;
  if (m_hStream != nullptr) {
    MStreamClose(m_hStream);
    m_hStream = nullptr;
  }
  return 0;
}

MLong CJpegCodec::initDecoderProp(MLong& lScale, __tag_point& ptImageSize,
                                  __tag_point& ptScaledSize, MLong& lIndexMemSize,
                                  VOG_JpgSamplingType& eSampling) {
  // Nothing a failed query leaves behind may be mistaken for a size.
  ptImageSize.x = ptImageSize.y = 0;
  ptScaledSize.x = ptScaledSize.y = 0;
  eSampling = VOG_JPG_SAMPLING_UNKNOWN;
  // Keeps the first failure of the two size queries, since r is overwritten by each later call.
  MDWord sizeFailure = VOG_JPG_OK;

  MLong pair[2] = {0, 0};
  MDWord r = vogJpgDecoderGetProp(m_hDecoder, VX_JPG_DECODER_PROP_IMG_SIZE, pair, sizeof pair);
  if (r != VOG_JPG_OK) {
    zul::LogError("VX_JPG_DECODER_PROP_IMG_SIZE get failed.");
    sizeFailure = r;
  } else {
    ptImageSize.x = pair[0];
    ptImageSize.y = pair[1];
  }
  MLong scale = lScale;
  // Must precede the ZOOM_SIZE query, whose answer depends on the scale. A refusal is not an
  // error: lScale is set to 1, and the caller has to go on with that value, as Decoding does for
  // WrittenSizes.
  r = vogJpgDecoderSetProp(m_hDecoder, VX_JPG_DECODER_PROP_ZOOM_SCALE, &scale, sizeof scale);
  if (r != VOG_JPG_OK) {
    zul::LogError("VX_JPG_DECODER_PROP_ZOOM_SCALE set failed.");
    // The decoder keeps its previous scale, 1 for a fresh decoder.
    lScale = 1;
  }
  pair[0] = pair[1] = 0;
  r = vogJpgDecoderGetProp(m_hDecoder, VX_JPG_DECODER_PROP_ZOOM_SIZE, pair, sizeof pair);
  if (r != VOG_JPG_OK) {
    zul::LogError("VX_JPG_DECODER_PROP_ZOOM_SIZE get failed.");
    if (sizeFailure == VOG_JPG_OK) sizeFailure = r;
  } else {
    ptScaledSize.x = pair[0];
    ptScaledSize.y = pair[1];
  }
  MLong indexMemSize = lIndexMemSize;
  r = vogJpgDecoderSetProp(m_hDecoder, VX_JPG_DECODER_PROP_INDEX_MEMSIZE, &indexMemSize,
                           sizeof indexMemSize);
  // Only logged: a refused index memory does not change the result of this method.
  if (r != VOG_JPG_OK) zul::LogError("VX_JPG_DECODER_PROP_INDEX_MEMSIZE set failed.");
  MDWord sampling = VOG_JPG_SAMPLING_UNKNOWN;
  r = vogJpgDecoderGetProp(m_hDecoder, VX_JPG_DECODER_PROP_SUBSAMPLING, &sampling, sizeof sampling);
  if (r != VOG_JPG_OK) {
    zul::LogVerbose("VX_JPG_DECODER_PROP_SUBSAMPLING get failed.");
  } else {
    eSampling = sampling;
  }
  zul::LogVerbose("VX_JPG_DECODER_PROP_SUBSAMPLING :%d", static_cast<int>(eSampling));
  // A failed size query wins; otherwise r still holds the result of the sampling query, the last
  // call above, so an unreadable sampling fails the whole method.
  return sizeFailure != VOG_JPG_OK ? static_cast<MLong>(sizeFailure) : static_cast<MLong>(r);
}

// Picks the strongest reduction of 1, 2, 4 or 8 that still covers the target in both directions,
// so the step after the decode need not enlarge a reduced image. From 4000x3000 to 1000x500 the
// ratios are 0.25 and about 0.17; the larger one counts and gives 4, that is 1000x750. At a target
// width of 1100 the ratio is 0.275 and the result 2. A source below 16 in either direction is not
// reduced.
MLong CJpegCodec::GetDecodeScaleSize(__tag_point ptSrc, __tag_point ptDst) {
  if (ptSrc.x < 16 || ptSrc.y < 16) return 1;
  const double widthRatio = static_cast<double>(ptDst.x) / static_cast<double>(ptSrc.x);
  const double heightRatio = static_cast<double>(ptDst.y) / static_cast<double>(ptSrc.y);
  const double r = heightRatio > widthRatio ? heightRatio : widthRatio;
  if (std::isnan(r)) return 1;
  if (r <= 0.125) return 8;
  if (r <= 0.25) return 4;
  if (r <= 0.5) return 2;
  return 1;
}

MLong CJpegCodec::getBitmapFormat(VOG_JpgSamplingType eSampling) {
  switch (eSampling) {
    case VOG_JPG_SAMPLING_YUV422H: return BITMAP_FORMAT_I422H;
    case VOG_JPG_SAMPLING_YUV422V: return BITMAP_FORMAT_I422V;
    case VOG_JPG_SAMPLING_YUV444: return BITMAP_FORMAT_I444;
    // Takes in gray, samplings with a factor above 2 and unknown ones. Decoding supplies their
    // chroma separately, by resampling or by a neutral fill.
    default: return BITMAP_FORMAT_I420;
  }
}

MLong CJpegCodec::getRawType(MLong lBitmapFormat) {
  switch (lBitmapFormat) {
    case BITMAP_FORMAT_I420: return VOG_JPG_RAW_YUV420_PLANAR;
    case BITMAP_FORMAT_NV21: return 22;
    case BITMAP_FORMAT_NV12: return 21;
    case BITMAP_FORMAT_YUYV: return 7;
    case BITMAP_FORMAT_I422H: return VOG_JPG_RAW_YUV422H_PLANAR;
    default: return VOG_JPG_RAW_TYPE_COUNT;
  }
}

// Not the inverse of getBitmapFormat: several layouts share one sampling, and a format not listed
// gives UNKNOWN where the other direction falls back to I420.
MLong CJpegCodec::getSamplingType(MLong lBitmapFormat) {
  switch (lBitmapFormat) {
    case BITMAP_FORMAT_I420:
    case BITMAP_FORMAT_NV21:
    case BITMAP_FORMAT_NV12:
    case BITMAP_FORMAT_YUYV:
      return VOG_JPG_SAMPLING_YUV420;
    case BITMAP_FORMAT_I422H: return VOG_JPG_SAMPLING_YUV422H;
    case BITMAP_FORMAT_I422V: return VOG_JPG_SAMPLING_YUV422V;
    case BITMAP_FORMAT_I444: return VOG_JPG_SAMPLING_YUV444;
    default: return VOG_JPG_SAMPLING_UNKNOWN;
  }
}

// Makes m_pPlane and m_lPitch ready for an image of this sampling and size, keeping an existing
// buffer if all three match. On failure m_pPlane[0] is null and the buffer held before is gone.
MLong CJpegCodec::initDecoderDstPlane(VOG_JpgSamplingType eSampling, MLong lWidth, MLong lHeight) {
  if (m_pPlane[0] != nullptr) {
    if (eSampling == m_eSampling && lWidth == m_lWidth && lHeight == m_lHeight) {
      zul::LogVerbose("The format and size are same with previous.");
      return 0;
    }
    clearDecoderDstPlane();
  }
  const MInt64 area = static_cast<MInt64>(lWidth) * lHeight;
  // Three full planes, the need of 4:4:4, are reserved whatever the sampling. The product is
  // formed in 64 bits: 30000x30000 needs 2700000000 bytes, above INT32_MAX, and is refused here
  // instead of wrapping to a small allocation.
  const MInt64 bytes = 3 * area;
  MByte* buffer = (lWidth > 0 && lHeight > 0 && bytes <= kMaxDecodeBufferBytes)
                      ? static_cast<MByte*>(MMemAlloc(nullptr, static_cast<MDWord>(bytes)))
                      : nullptr;
  if (buffer == nullptr) {
    zul::LogError("pImg initialize failed.");
    return VOG_JPG_ERR_NOMEM;
  }
  // One allocation serves all planes; the other two pointers are offsets into it, so only
  // m_pPlane[0] may be freed.
  m_pPlane[0] = buffer;
  const zul::PlaneLayout layout =
      zul::LayOutPlanes(GeometryOf(eSampling == VOG_JPG_SAMPLING_GRAY ? MPAF_I420 : DecodedSpaceId(eSampling)),
                        lWidth, lHeight, zul::kPitchTight);
  for (int i = 0; i < 3; ++i) {
    m_lPitch[i] = static_cast<MLong>(layout.pitch[i]);
    if (i > 0) m_pPlane[i] = buffer + layout.offset[i];
  }
  m_eSampling = eSampling;
  m_lWidth = lWidth;
  m_lHeight = lHeight;
  return 0;
}

MLong CJpegCodec::clearDecoderDstPlane() {
  if (m_pPlane[0] != nullptr) {
    MMemFree(nullptr, m_pPlane[0]);
    // All three are cleared, as planes 1 and 2 pointed into the freed block.
    for (int i = 0; i < 3; ++i) m_pPlane[i] = nullptr;
  }
  zul::LogVerbose("CLEAR the plane data for decoder.");
  return 0;
}

// On entry pBitmap's width and height say what size is wanted; on return it has been rebuilt with
// the size and format really decoded. Once the scanline call has been made the planes are
// completely filled, even if it failed, and its result is returned.
MLong CJpegCodec::Decoding(ZUL_Bitmap* pBitmap, ZUL_Picture* pPicture) {
  zul::LogVerbose("decoding <---");
  if (pBitmap == nullptr || pPicture == nullptr) return VOG_JPG_ERR_PARAM;
  PICTURE_INFO picture = pPicture->GetPictureInfo();
  MLong result = createDecoder(picture.lDataSize, &picture.pData);
  if (result != 0) {
    zul::LogError("decoderCreate failed.");
    return result;
  }

  MLong pair[2] = {0, 0};
  const MDWord sizeResult =
      vogJpgDecoderGetProp(m_hDecoder, VX_JPG_DECODER_PROP_IMG_SIZE, pair, sizeof pair);
  if (sizeResult != VOG_JPG_OK) {
    zul::LogError("VX_JPG_DECODER_PROP_IMG_SIZE get failed.");
    destroyDecoder();
    return static_cast<MLong>(sizeResult);
  }
  __tag_point source = {pair[0], pair[1]};
  __tag_point target = {pBitmap->GetWidth(), pBitmap->GetHeight()};
  zul::LogDebug("srcPoint[%ld,%ld],dstPoint[%ld,%ld]", static_cast<long>(source.x),
                static_cast<long>(source.y), static_cast<long>(target.x),
                static_cast<long>(target.y));
  MLong scale = GetDecodeScaleSize(source, target);
  zul::LogDebug("lScale = %ld,srcPoint[%ld,%ld],dstPoint[%ld,%ld]", static_cast<long>(scale),
                static_cast<long>(source.x), static_cast<long>(source.y),
                static_cast<long>(target.x), static_cast<long>(target.y));

  __tag_point imageSize;
  __tag_point scaledSize;
  MLong indexMemSize = kDecodeIndexMemSize;
  VOG_JpgSamplingType sampling = VOG_JPG_SAMPLING_UNKNOWN;
  result = initDecoderProp(scale, imageSize, scaledSize, indexMemSize, sampling);
  zul::LogInfo("eScaledSize.x:%ld,eScaledSize.y:%ld after init", static_cast<long>(scaledSize.x),
               static_cast<long>(scaledSize.y));
  if (result != 0) {
    zul::LogError("initDecoderProp failed.");
    destroyDecoder();
    return result;
  }

  // The bitmap handed on has the scaled size rounded up to even; the buffer
  // the decoder writes into holds everything it writes, which can be one
  // sample or row more, also rounded up to even.
  const MLong width = EvenUp(scaledSize.x);
  const MLong height = EvenUp(scaledSize.y);
  PlaneSize written[3];
  WrittenSizes(sampling, imageSize, scale, written);
  // If the decoder reported 50 and wrote 51 luma samples per row, the bitmap would be 50 wide and
  // the buffer 52.
  MLong bufferWidth = EvenUp(written[0].width);
  MLong bufferHeight = EvenUp(written[0].height);
  if (bufferWidth < width) bufferWidth = width;
  if (bufferHeight < height) bufferHeight = height;
  const MLong format = getBitmapFormat(sampling);

  // The decoder writes straight into the bitmap's own buffer; where it
  // writes past the bitmap's edge, that buffer covers what it writes and the
  // bitmap is its top-left corner. Only the chroma of a sampling with a
  // factor above 2, which the bitmap's 4:2:0 planes cannot take, goes
  // through the decoder's buffer.
  const bool chromaApart = sampling > VOG_JPG_SAMPLING_GRAY;
  // A frame far larger than the data behind it takes no memory at all.
  const MInt64 needed = zul::BitmapFormatMemSize64(format, bufferWidth, bufferHeight) +
                        (chromaApart ? 3 * static_cast<MInt64>(bufferWidth) * bufferHeight : 0);
  // Asked before anything is allocated, with the decoder's own buffer counted in when chroma goes
  // through it, so that a short stream claiming a huge frame is turned away first.
  result = static_cast<MLong>(zul::jpeg::dec::CheckBacking(m_hDecoder, static_cast<uint64_t>(needed)));
  if (result != 0) {
    zul::LogError("the stream cannot hold the %ldx%ld frame", static_cast<long>(imageSize.x),
                  static_cast<long>(imageSize.y));
    destroyDecoder();
    return result;
  }
  MByte* planes[3] = {nullptr, nullptr, nullptr};
  MLong pitches[3] = {0, 0, 0};
  if (pBitmap->BuildBitmap(width, height, static_cast<BitmapFormat>(format), nullptr, false) != 0 ||
      pBitmap->BitmapMemAllocCovering(bufferWidth, bufferHeight) != 0) {
    zul::LogError("pImg initialize failed.");
    result = VOG_JPG_ERR_NOMEM;
  } else {
    for (int i = 0; i < 3; ++i) {
      planes[i] = pBitmap->GetPlane()[i];
      pitches[i] = pBitmap->GetPitch()[i];
    }
    if (chromaApart) {
      // Only planes 1 and 2 of this buffer are used; luma still goes straight into the bitmap. If
      // the call fails, the null planes copied below are never used, because the result is tested
      // before the decode.
      result = initDecoderDstPlane(sampling, bufferWidth, bufferHeight);
      for (int i = 1; i < 3; ++i) {
        planes[i] = m_pPlane[i];
        pitches[i] = m_lPitch[i];
      }
    }
  }
  zul::LogInfo("eScaledSize.x:%ld,eScaledSize.y:%ld", static_cast<long>(width),
               static_cast<long>(height));
  // m_pPlane needs no release here: initDecoderDstPlane is the last step that can fail, and it
  // leaves nothing allocated when it does.
  if (result != 0) {
    zul::LogError("initDecoderDstPlane failed.");
    destroyDecoder();
    return result;
  }

  const MDWord start = MGetCurTimeStamp();
  MLong startLine = 0;
  // Counted in rows of the unscaled image, also when the scale is above 1.
  MLong lines = imageSize.y;
  const MDWord decoded = vogJpgDecoderScanlines(m_hDecoder, planes, pitches, &startLine, &lines);
  zul::LogInfo("JpegCodec vogJpgDecoderScanlines cost:%ld", ElapsedMs(start));
  if (decoded == VOG_JPG_ERR_BAD_DATA) zul::LogError("vogJpgDecoderScanlines failed.");

  PlaneSize layout[3];
  // Uses the bitmap's size, not the larger buffer's: samples beyond the bitmap's edge are spare
  // and need no filling.
  LayoutSizes(format, width, height, layout);
  if (chromaApart) {
    // Nearest-neighbour chroma into the bitmap's 4:2:0 planes.
    MLong ratio[2] = {1, 1};
    vogJpgDecoderGetProp(m_hDecoder, VX_JPG_DECODER_PROP_CHROMA_RATIO, ratio, sizeof ratio);
    // If the query fails the ratio stays 1, and a value below 1 is raised to 1, since it divides
    // below.
    const MLong rx = ratio[0] < 1 ? 1 : ratio[0];
    const MLong ry = ratio[1] < 1 ? 1 : ratio[1];
    // The decoded chroma size at this scale, from the luma written: 51 luma samples at ratio 4
    // give 13.
    const PlaneSize chroma = {CeilDiv(written[0].width, rx), CeilDiv(written[0].height, ry)};
    for (int i = 1; i < 3; ++i) {
      ResampleChromaTo420(planes[i], pitches[i], chroma, rx, ry, pBitmap->GetPlane()[i], pBitmap->GetPitch()[i],
                          layout[i]);
      // The resampling has filled the bitmap's plane to its edge, so CompletePlane must not take
      // the source's size for it.
      written[i] = layout[i];
    }
  }
  // What a failed decode left in the planes is unknown: hand on grey.
  if (decoded != VOG_JPG_OK) {
    // Has to follow the resampling, which marks chroma as fully written even after a failed
    // decode. Zero sizes make CompletePlane set every plane to 128.
    for (int i = 0; i < 3; ++i) written[i] = {0, 0};
  }
  MByte** out = pBitmap->GetPlane();
  MLong* outPitch = pBitmap->GetPitch();
  if (out[0] != nullptr) {
    for (int i = 0; i < 3; ++i) CompletePlane(out[i], outPitch[i], layout[i], written[i]);
  }
  zul::LogInfo("2222*bitmapTmp.getBitmapPlane():%ld,bitmapTmp.getBitmapDataSize():%ld",
               static_cast<long>(reinterpret_cast<intptr_t>(out[0])),
               static_cast<long>(pBitmap->GetMemSize()));
  // Does nothing but log when the chroma went straight into the bitmap.
  clearDecoderDstPlane();
  destroyDecoder();
  zul::LogInfo("decoding --->");
  return static_cast<MLong>(decoded);
}

// Stores the full image size, rounded up to even, in the picture: 101x75 becomes 102x76. No
// scanlines are decoded. On failure the picture keeps its old size.
MLong CJpegCodec::getImageBound(ZUL_Picture* pPicture) {
  zul::LogVerbose("getImageBound *********in*********");
  if (pPicture == nullptr) return VOG_JPG_ERR_PARAM;
  PICTURE_INFO picture = pPicture->GetPictureInfo();
  MLong result = createDecoder(picture.lDataSize, &picture.pData);
  if (result != 0) {
    zul::LogError("decoderCreate failed.");
    return result;
  }
  MLong scale = 1;
  __tag_point imageSize;
  __tag_point scaledSize;
  MLong indexMemSize = kBoundIndexMemSize;
  VOG_JpgSamplingType sampling;
  result = initDecoderProp(scale, imageSize, scaledSize, indexMemSize, sampling);
  if (result != 0) {
    zul::LogError("initDecoderProp failed.");
    destroyDecoder();
    return result;
  }
  // The same rounding as in Decoding, so a bitmap decoded at scale 1 has exactly this size.
  const MLong width = EvenUp(scaledSize.x);
  const MLong height = EvenUp(scaledSize.y);
  zul::LogInfo("eScaledSize.x:%ld,eScaledSize.y:%ld", static_cast<long>(width),
               static_cast<long>(height));
  pPicture->setWidth(width);
  pPicture->setHeight(height);
  destroyDecoder();
  zul::LogVerbose("getImageBound *********out*********");
  return 0;
}

// pCompressed is used as a container for the compressed bytes: plane 0 is the data and the data
// size its length. Unlike getImageBound it reports the size without rounding it to even, and pInfo
// is left alone when the query fails.
MLong CJpegCodec::deliverBitmapInfo(__tag_BITMAP_INFO* pInfo, CBitmap* pCompressed) {
  if (pInfo == nullptr || pCompressed == nullptr) return VOG_JPG_ERR_PARAM;
  MLong result = createDecoder(pCompressed->getBitmapDataSize(), pCompressed->getBitmapPlane());
  if (result != 0) return result;
  // Scale 1 is asked for so that ZOOM_SIZE gives the full size; a refusal is only logged.
  MLong scale = 1;
  if (vogJpgDecoderSetProp(m_hDecoder, VX_JPG_DECODER_PROP_ZOOM_SCALE, &scale, sizeof scale) !=
      VOG_JPG_OK) {
    zul::LogError("VX_JPG_DECODER_PROP_ZOOM_SCALE set failed.");
  }
  MLong pair[2] = {0, 0};
  const MDWord r = vogJpgDecoderGetProp(m_hDecoder, VX_JPG_DECODER_PROP_ZOOM_SIZE, pair, sizeof pair);
  if (r != VOG_JPG_OK) {
    zul::LogError("VX_JPG_DECODER_PROP_ZOOM_SIZE get failed.");
  } else {
    pInfo->lWidth = pair[0];
    pInfo->lHeight = pair[1];
  }
  destroyDecoder();
  return static_cast<MLong>(r);
}

// Only stores the angle; it is applied later, in PostProcessRotate, and has no influence on
// Decoding.
void CJpegCodec::setRotateAngle(MDWord dwAngle) {
  m_dwRotateAngle = dwAngle;
  zul::LogInfo("CJpegCodec::setRotateAngle:%d", static_cast<int>(dwAngle));
}

MLong CJpegCodec::PostProcessRotate(ZUL_Bitmap* pDstBitmap, ZUL_Bitmap* pSrcBitmap) {
  CBitmapConvert convert;
  // A named local, so that it lives until the conversion has returned; a nameless temporary would
  // be destroyed before the conversion starts.
  const zul::PostProcessThreads threads(DecodeThreadCount(m_dwDecodeThreads));
  const MDWord start = MGetCurTimeStamp();
  const MLong result = convert.bitmapRotate(pDstBitmap, pSrcBitmap, m_dwRotateAngle);
  zul::LogInfo("JpegCodec bitmapRotate cost:%ld", ElapsedMs(start));
  if (result != 0) zul::LogError("bitmapFormatConvert failed. res = %d", static_cast<int>(result));
  return result;
}

MLong CJpegCodec::PostProcessCrop(ZUL_Bitmap* pDstBitmap, ZUL_Bitmap* pSrcBitmap,
                                  __tag_rect& rcCrop) {
  CBitmapConvert convert;
  const zul::PostProcessThreads threads(DecodeThreadCount(m_dwDecodeThreads));
  const MDWord start = MGetCurTimeStamp();
  // The rectangle is passed on without a test of its own; ImageCodec::decodingCrop checks it
  // against the decoded size first.
  const MLong result = convert.bitmapCrop(pDstBitmap, pSrcBitmap, rcCrop);
  zul::LogInfo("JpegCodec bitmapRotate cost:%ld", ElapsedMs(start));
  if (result != 0) zul::LogError("bitmapFormatConvert failed. res = %d", static_cast<int>(result));
  return result;
}

#if !defined(ZUL_CODEC_HAVE_METADATA)
// Without the metadata library the hooks are not served.
MLong CJpegCodec::getExifData(void*, char*, MLong&, MLong&, MLong&) { return 2; }
// Returns 2, which a caller can tell from the 0 of the base engine's version.
MLong CJpegCodec::setExifData(void*, char*, MLong, MLong, MLong) { return 2; }
#endif
