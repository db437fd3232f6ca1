// The encoding side of the JPEG engine: a raw bitmap becomes a JPEG file in
// a picture. The encoder writes into a growable memory stream, so no image
// is cut short by a fixed scratch size; the picture gets a copy of exactly
// what the stream holds. Odd-sized sub-sampled bitmaps are encoded from a
// planar copy whose chroma is extended by edge repetition, because the
// container layouts round chroma down while a JPEG component covers the
// rounded-up size.
#include <cstdint>
#include <cstring>

#include "platform/log_internal.h"
#include "zul/codec/jpeg_codec.h"
#include "zul/jpg_encoder.h"
#include "zul/zul_mem.h"
#include "zul/zul_stream.h"
#include "zul/zul_time.h"

namespace {

inline long ElapsedMs(MDWord start) { return static_cast<long>(MGetCurTimeStamp() - start); }

// First block of the growable output stream; later blocks are added as the
// file grows.
constexpr MLong kStreamHint = 16384;

// A planar copy of a bitmap (I420 or I422H) with ceil-sized chroma, in
// one block of the system heap.
struct PaddedPlanar {
  MByte* block = nullptr;
  MByte* planes[3] = {nullptr, nullptr, nullptr};
  MLong pitches[3] = {0, 0, 0};
  MLong raw_type = VOG_JPG_RAW_YUV420_PLANAR;
  PaddedPlanar() = default;
  PaddedPlanar(const PaddedPlanar&) = delete;
  PaddedPlanar& operator=(const PaddedPlanar&) = delete;
  ~PaddedPlanar() { MMemFree(nullptr, block); }
};

inline MLong Clamp(MLong v, MLong hi) { return v < hi ? v : hi; }

// Chroma sample (x, y) of the container layout, or neutral when the layout
// holds none; coordinates beyond the stored chroma repeat its last column
// and row.
struct ChromaSource {
  const MByte* u;
  const MByte* v;
  MLong step;     // bytes between neighbouring samples
  MLong pitch;    // bytes between chroma rows
  MLong columns;  // samples stored per row
  MLong rows;     // chroma rows stored
  MByte At(const MByte* base, MLong x, MLong y) const {
    if (columns < 1 || rows < 1 || base == nullptr) return 128;
    return base[Clamp(y, rows - 1) * pitch + Clamp(x, columns - 1) * step];
  }
};

// Returns false for a bitmap that can be encoded in place.
bool NeedsPaddedCopy(BitmapFormat format, MLong w, MLong h) {
  switch (format) {
    case BITMAP_FORMAT_I420:
    case BITMAP_FORMAT_NV21:
    case BITMAP_FORMAT_NV12:
      return (w & 1) || (h & 1);
    case BITMAP_FORMAT_YUYV:
    case BITMAP_FORMAT_I422H:
      return (w & 1) != 0;
    default:
      return false;
  }
}

bool MakePaddedCopy(const BITMAP_INFO& info, PaddedPlanar* out) {
  const MLong w = info.lWidth;
  const MLong h = info.lHeight;
  const bool full_height = info.eFormat == BITMAP_FORMAT_I422H;
  const MLong cw = (w + 1) / 2;
  const MLong ch = full_height ? h : (h + 1) / 2;
  ChromaSource src = {nullptr, nullptr, 1, 0, w / 2, full_height ? h : h / 2};
  const MByte* y_plane = info.pPlane[0];
  MLong y_pitch = info.lPitch[0];
  MLong y_step = 1;
  switch (info.eFormat) {
    case BITMAP_FORMAT_I420:
    case BITMAP_FORMAT_I422H:
      src.u = info.pPlane[1];
      src.v = info.pPlane[2];
      src.pitch = info.lPitch[1];
      break;
    case BITMAP_FORMAT_NV21:
    case BITMAP_FORMAT_NV12:
      src.u = info.pPlane[1];
      src.v = info.pPlane[2];
      src.step = 2;
      src.pitch = info.lPitch[1];
      break;
    case BITMAP_FORMAT_YUYV:
      // Coded as 4:2:0 from the upper row of each pair: Y0 U Y1 V groups.
      src.u = info.pPlane[0] + 1;
      src.v = info.pPlane[0] + 3;
      src.step = 4;
      src.pitch = 2 * info.lPitch[0];
      src.rows = (h + 1) / 2;
      y_step = 2;
      break;
    default:
      return false;
  }
  if (y_plane == nullptr) return false;
  out->raw_type = full_height ? VOG_JPG_RAW_YUV422H_PLANAR : VOG_JPG_RAW_YUV420_PLANAR;
  const MInt64 luma = static_cast<MInt64>(w) * h;
  const MInt64 chroma = static_cast<MInt64>(cw) * ch;
  if (luma + 2 * chroma > INT32_MAX) return false;
  out->block = static_cast<MByte*>(MMemAlloc(nullptr, static_cast<MDWord>(luma + 2 * chroma)));
  if (out->block == nullptr) return false;
  out->planes[0] = out->block;
  out->planes[1] = out->block + luma;
  out->planes[2] = out->planes[1] + chroma;
  for (MLong row = 0; row < h; ++row) {
    const MByte* line = y_plane + static_cast<ptrdiff_t>(row) * y_pitch;
    MByte* dst = out->planes[0] + static_cast<ptrdiff_t>(row) * w;
    for (MLong x = 0; x < w; ++x) dst[x] = line[x * y_step];
  }
  for (MLong row = 0; row < ch; ++row) {
    for (MLong x = 0; x < cw; ++x) {
      out->planes[1][static_cast<ptrdiff_t>(row) * cw + x] = src.At(src.u, x, row);
      out->planes[2][static_cast<ptrdiff_t>(row) * cw + x] = src.At(src.v, x, row);
    }
  }
  out->pitches[0] = w;
  out->pitches[1] = out->pitches[2] = cw;
  return true;
}

// Keeps the first failure of a run of steps.
inline void Keep(MLong* first, MLong code) {
  if (*first == 0 && code != 0) *first = code;
}

}  // namespace

MLong CJpegCodec::Encoding(ZUL_Picture* pPicture, ZUL_Bitmap* pBitmap, int iQuality) {
  zul::LogVerbose("encoding <---");
  const MDWord start = MGetCurTimeStamp();
  if (pPicture == nullptr || pBitmap == nullptr) return VOG_JPG_ERR_PARAM;
  const BITMAP_INFO info = pBitmap->GetBitmapInfo();
  const MInt64 hint64 = 2 * static_cast<MInt64>(info.lWidth) * info.lHeight;
  zul::LogInfo("lJpgMaxSize:%ld,bitmapinfo.lWidth:%ld,bitmapinfo.lHeight:%ld",
               static_cast<long>(hint64 > INT32_MAX ? INT32_MAX : hint64), static_cast<long>(info.lWidth),
               static_cast<long>(info.lHeight));
  MLong result = 0;
  HMSTREAM stream = MStreamOpenFromMemoryBlock(nullptr, kStreamHint);
  if (stream == nullptr) {
    zul::LogError("hDst initialize failed.");
    result = VOG_JPG_ERR_NOMEM;
  }

  MLong raw_type = getRawType(info.eFormat);
  const MLong sampling = getSamplingType(info.eFormat);
  zul::LogInfo("VOG_JpgRawType:%d,VOG_JpgSamplingType:%d", static_cast<int>(raw_type), static_cast<int>(sampling));

  MByte* planes[3] = {info.pPlane[0], info.pPlane[1], info.pPlane[2]};
  MLong pitches[3] = {info.lPitch[0], info.lPitch[1], info.lPitch[2]};
  PaddedPlanar padded;
  if (result == 0 && raw_type < static_cast<MLong>(VOG_JPG_RAW_TYPE_COUNT) &&
      NeedsPaddedCopy(info.eFormat, info.lWidth, info.lHeight)) {
    if (!MakePaddedCopy(info, &padded)) {
      result = VOG_JPG_ERR_NOMEM;
    } else {
      raw_type = padded.raw_type;
      for (int i = 0; i < 3; ++i) {
        planes[i] = padded.planes[i];
        pitches[i] = padded.pitches[i];
      }
    }
  }

  VOG_JpgEncoderParam param = {};
  param.hStream = stream;
  param.lWidth = info.lWidth;
  param.lHeight = info.lHeight;
  param.dwRawType = static_cast<MDWord>(raw_type);
  param.dwSamplingType = static_cast<MDWord>(sampling);
  param.fnMemAlloc = &CJpegCodec::JMemAlloc;
  param.fnMemFree = &CJpegCodec::JMemFree;
  VOG_JpgEncoderHandle encoder = nullptr;
  zul::LogInfo("vogJpgEncoderCreate******in******");
  if (result == 0) {
    result = static_cast<MLong>(vogJpgEncoderCreate(&encoder, &param));
  }
  zul::LogInfo("vogJpgEncoderCreate******out******");
  if (encoder == nullptr) {
    zul::LogError("vogJpgEncoderCreate failed.");
    Keep(&result, VOG_JPG_ERR_PARAM);
  }

  MDWord size = 0;
  if (encoder != nullptr) {
    if (iQuality != 0) {
      MLong quality = iQuality;
      vogJpgEncoderSetProp(encoder, VX_JPG_ENCODER_PROP_QUALITY, &quality, 4);
    }
    MLong zero = 0;
    vogJpgEncoderSetProp(encoder, VX_JPG_ENCODER_PROP_QUALITY_MODE, &zero, 4);
    vogJpgEncoderSetProp(encoder, VX_JPG_ENCODER_PROP_INDEX_MEMSIZE, &zero, 4);

    const MDWord rows_start = MGetCurTimeStamp();
    MLong start_line = 0;
    MLong lines = info.lHeight;
    zul::LogInfo("vogJpgEncoderScanlines******in******");
    zul::LogInfo("pImg[%ld,%ld,%ld],lPitch[%ld,%ld,%ld],lStartLine,lEncodeLines",
                 static_cast<long>(reinterpret_cast<intptr_t>(planes[0])),
                 static_cast<long>(reinterpret_cast<intptr_t>(planes[1])),
                 static_cast<long>(reinterpret_cast<intptr_t>(planes[2])), static_cast<long>(pitches[0]),
                 static_cast<long>(pitches[1]), static_cast<long>(pitches[2]));
    const MLong rows = static_cast<MLong>(vogJpgEncoderScanlines(encoder, planes, pitches, &start_line, &lines));
    zul::LogInfo("encoding vogJpgEncoderScanlines cost:%ld", ElapsedMs(rows_start));
    if (rows != 0) zul::LogError("vogJpgEncoderScanlines failed.");
    Keep(&result, rows);
    Keep(&result, static_cast<MLong>(vogJpgEncoderGetProp(encoder, VX_JPG_ENCODER_PROP_FINISH, &size, 4)));
    zul::LogVerbose("ENCODING jpg file size %d", static_cast<int>(size));
    Keep(&result, static_cast<MLong>(vogJpgEncoderDestroy(encoder)));
  }

  // The picture takes what the stream holds, only after a clean run.
  if (result == 0 && (size == 0 || MStreamGetSize(stream) != static_cast<MLong>(size))) result = VOG_JPG_ERR_BAD_DATA;
  if (result == 0) {
    if (pPicture->BuildPicture(PICTURE_FORMAT_JPEG, nullptr, static_cast<MLong>(size), true) != 0 ||
        pPicture->getData() == nullptr) {
      result = VOG_JPG_ERR_NOMEM;
    } else if (MStreamSeek(stream, STREAM_SEEK_BEGIN, 0) != 0 ||
               MStreamRead(stream, pPicture->getData(), static_cast<MLong>(size)) != static_cast<MLong>(size)) {
      result = VOG_JPG_ERR_BAD_DATA;
    }
    if (result == 0) {
      pPicture->setWidth(info.lWidth);
      pPicture->setHeight(info.lHeight);
    }
  }
  if (result != 0) pPicture->BuildPicture(PICTURE_FORMAT_JPEG, nullptr, 0, true);
  if (stream != nullptr) MStreamClose(stream);
  zul::LogInfo("JpegCodec encoding cost:%ld", ElapsedMs(start));
  zul::LogVerbose("encoding --->");
  return result;
}
