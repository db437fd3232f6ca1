// The encoding side of the JPEG engine: a raw bitmap becomes a JPEG file in
// a picture. The encoder writes into a growable memory stream, so no image
// is cut short by a fixed scratch size; the picture gets a copy of exactly
// what the stream holds. The bitmap's planes go to the encoder as they are:
// for odd sizes the container layouts round chroma down while a JPEG
// component covers the rounded-up size, and the encoder repeats the edge.
#include <cstdint>

#include "jpeg/encoder/chroma_rounding_internal.h"
#include "platform/log_internal.h"
#include "zul/codec/jpeg_codec.h"
#include "zul/jpg_encoder.h"
#include "zul/zul_stream.h"
#include "zul/zul_time.h"

namespace {

inline long ElapsedMs(MDWord start) { return static_cast<long>(MGetCurTimeStamp() - start); }

// First block of the growable output stream; later blocks are added as the
// file grows.
constexpr MLong kStreamHint = 16384;

// Whether the layout holds its sub-sampled chroma rounded down: the
// encoder then repeats the last chroma column and row held into the
// rounded-up size a JPEG component covers. YUYV is coded as 4:2:0 from the
// upper row of each pair, so only its width rounds.
bool ChromaRoundedDown(BitmapFormat format) {
  switch (format) {
    case BITMAP_FORMAT_I420:
    case BITMAP_FORMAT_NV21:
    case BITMAP_FORMAT_NV12:
    case BITMAP_FORMAT_YUYV:
    case BITMAP_FORMAT_I422H:
      return true;
    default:
      return false;
  }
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

  const MLong raw_type = getRawType(info.eFormat);
  const MLong sampling = getSamplingType(info.eFormat);
  zul::LogInfo("VOG_JpgRawType:%d,VOG_JpgSamplingType:%d", static_cast<int>(raw_type), static_cast<int>(sampling));

  MByte* planes[3] = {info.pPlane[0], info.pPlane[1], info.pPlane[2]};
  MLong pitches[3] = {info.lPitch[0], info.lPitch[1], info.lPitch[2]};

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
    result = static_cast<MLong>(ChromaRoundedDown(info.eFormat)
                                    ? zul::jpeg::enc::CreateChromaRoundedDown(&encoder, &param)
                                    : vogJpgEncoderCreate(&encoder, &param));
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
