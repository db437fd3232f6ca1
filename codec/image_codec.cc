// Sizes of files past 2 GiB must be seen on 32-bit targets too.
#ifndef _FILE_OFFSET_BITS
#define _FILE_OFFSET_BITS 64
#endif

#include "zul/codec/image_codec.h"

#include <sys/stat.h>

#include <cstdint>
#include <memory>

#include "platform/log_internal.h"
#include "zul/codec/jpeg_codec.h"
#include "zul/zul_stream.h"
#include "zul/zul_time.h"

namespace {

// Results of GetFileSize and GetFileData, returned to their callers as they are.
constexpr MLong kFileNullPath = 1;
constexpr MLong kFileReadFailed = 4102;
constexpr MLong kFileOpenFailed = 4104;

// One engine for one job, deleted with its factory when the job ends.
struct EngineForJob {
  // The member order matters: members are initialised in the order declared, and the engine's
  // initialiser tests the factory. Destruction runs in reverse, so the engine goes before its
  // factory.
  std::unique_ptr<CCodecEngFactory> factory;
  std::unique_ptr<CCodecEng> engine;
  explicit EngineForJob(CODEC_ENG_TYPE type)
      : factory(new (std::nothrow) CCodecEngFactory()),
        engine(factory ? CCodecEngFactory::createCodecEng(type) : nullptr) {}
  bool ok() const { return engine != nullptr; }
  // The thread count is not set through the base interface but through CJpegCodec, hence the cast;
  // for another engine the call does nothing. A negative count becomes 0.
  void setDecodeThreads(int threads) {
    if (auto* jpeg = dynamic_cast<CJpegCodec*>(engine.get())) jpeg->setDecodeThreads(threads > 0 ? threads : 0);
  }
};

// Closes a stream when the helper leaves.
struct StreamCloser {
  // May be null, in which case nothing is closed.
  HMSTREAM stream;
  ~StreamCloser() {
    if (stream != nullptr) MStreamClose(stream);
  }
};

const char* PrintablePath(const unsigned char* path) {
  return path ? reinterpret_cast<const char*>(path) : "(null)";
}

// 0 for a regular file whose size fits a signed 32-bit count. A directory,
// FIFO or device gives the open failure (opening a FIFO would block until a
// writer appears); a larger file gives the read failure.
MLong CheckRegularFile(const char* path, MInt64* size) {
  struct stat st;
  if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return kFileOpenFailed;
  // 2147483647 bytes still pass and one more does not. `size` is written only on success.
  if (static_cast<MInt64>(st.st_size) > INT32_MAX) return kFileReadFailed;
  *size = static_cast<MInt64>(st.st_size);
  return 0;
}

inline long ElapsedMs(MDWord start) { return static_cast<long>(MGetCurTimeStamp() - start); }

}  // namespace

ImageCodec::ImageCodec()
    : m_pBitmap(nullptr), m_pPicture(nullptr), m_eEngType(CODEC_ENG_JPEG), m_iQuality(100),
      m_iRotateAngle(0), m_iDecodeThreads(0) {
  zul::LogInfo("~ImageCodec *****in****");
}

ImageCodec::~ImageCodec() {
  m_pBitmap = nullptr;
  m_pPicture = nullptr;
  m_iRotateAngle = 0;
  zul::LogInfo("~ImageCodec *****in****");
}

// Both pointers are borrowed: they must stay valid until the last job that uses them, and the
// destructor only forgets them. Until both are set, the decoding and encoding methods return 1.
void ImageCodec::initParam(ZUL_Bitmap* pBitmap, ZUL_Picture* pPicture) {
  m_pBitmap = pBitmap;
  m_pPicture = pPicture;
}

void ImageCodec::setQuality(int iQuality) { m_iQuality = iQuality; }
void ImageCodec::setCodecEngType(CODEC_ENG_TYPE eType) { m_eEngType = eType; }
void ImageCodec::setRotateAngle(int iAngle) { m_iRotateAngle = iAngle; }

// Takes effect at the next job, since the engine is created per job. With 0 or 1 CJpegCodec leaves
// the decoder's own thread setting alone.
void ImageCodec::setDecodeThreads(int iThreads) { m_iDecodeThreads = iThreads; }

// Decodes in two steps: the engine decodes into a scratch bitmap at a reduced size, then
// PostProcessRotate brings that image into m_pBitmap. Returns 1 without bitmap or picture, 4
// without an engine, otherwise the result of the step that failed, or 0.
MLong ImageCodec::DecodingRotate() {
  if (m_pBitmap == nullptr || m_pPicture == nullptr) return 1;
  const MDWord start = MGetCurTimeStamp();
  EngineForJob job(m_eEngType);
  if (!job.ok()) return 4;
  // Carries the requested size and format, and receives the decoded image
  // at the reduced size in a buffer of its own.
  ZUL_Bitmap scratch;
  scratch.BuildBitmap(m_pBitmap->GetWidth(), m_pBitmap->GetHeight(), m_pBitmap->GetFormat(),
                      nullptr, false);
  // Has to come before PostProcessRotate, which gets no angle as an argument and uses the one the
  // engine stored here.
  job.engine->setRotateAngle(static_cast<MDWord>(m_iRotateAngle));
  job.setDecodeThreads(m_iDecodeThreads);
  // CJpegCodec reads the wanted size from scratch and then rebuilds it with the size and format it
  // really decoded, so scratch no longer matches the request afterwards.
  MLong result = job.engine->Decoding(&scratch, m_pPicture);
  if (result != 0) {
    zul::LogError("Decoding failed");
    return result;
  }
  result = job.engine->PostProcessRotate(m_pBitmap, &scratch);
  if (result != 0) {
    zul::LogError("PostProcessRotate failed");
  } else {
    zul::LogInfo("jpegCodec->decoding cost:%ld", ElapsedMs(start));
  }
  return result;
}

// Decodes at full size, then copies the rectangle into m_pBitmap. Returns 1 for missing arguments
// or a failed decode, 4 without an engine, 2 for a bad rectangle, otherwise the result of the
// crop. As a side effect the picture's width and height are set.
MLong ImageCodec::decodingCrop(__tag_rect& rcCrop) {
  if (m_pBitmap == nullptr || m_pPicture == nullptr) return 1;
  const MDWord start = MGetCurTimeStamp();
  EngineForJob job(m_eEngType);
  if (!job.ok()) return 4;
  // Without the image size (no memory to read the header, or no header)
  // the decode cannot run: that is a failed decode, not a bad rectangle.
  if (job.engine->getImageBound(m_pPicture) != 0) return 1;
  job.engine->setRotateAngle(static_cast<MDWord>(m_iRotateAngle));
  job.setDecodeThreads(m_iDecodeThreads);
  // The target size equals the image size, so the decoder works at scale 1.
  ZUL_Bitmap scratch;
  // getImageBound rounds sizes up to even, so an image 101 wide asks for 102; the ratio 102/101 is
  // above 0.5, and GetDecodeScaleSize gives 1.
  scratch.BuildBitmap(m_pPicture->GetWidth(), m_pPicture->GetHeight(), m_pBitmap->GetFormat(),
                      nullptr, false);
  const MLong decoded = job.engine->Decoding(&scratch, m_pPicture);
  zul::LogInfo("jpegCodec->decoding cost:%ld", ElapsedMs(start));
  // The rectangle is tested only after this point because its limits come from scratch, which has
  // its final size once the decode is done. Right and bottom are exclusive, so a rectangle ending
  // exactly at the width and height is accepted.
  if (decoded != 0) return 1;
  // The rectangle must lie inside the decoded image.
  if (rcCrop.left < 0 || rcCrop.top < 0 || rcCrop.left >= rcCrop.right ||
      rcCrop.top >= rcCrop.bottom || rcCrop.right > scratch.GetWidth() ||
      rcCrop.bottom > scratch.GetHeight()) {
    zul::LogError("decodingCrop invalid rect[%ld,%ld,%ld,%ld] for image %ldx%ld",
                  static_cast<long>(rcCrop.left), static_cast<long>(rcCrop.top),
                  static_cast<long>(rcCrop.right), static_cast<long>(rcCrop.bottom),
                  static_cast<long>(scratch.GetWidth()), static_cast<long>(scratch.GetHeight()));
    return 2;
  }
  return job.engine->PostProcessCrop(m_pBitmap, &scratch, rcCrop);
}

// Here m_pBitmap is the input and m_pPicture receives the result. Every failure, a missing engine
// included, is reported as 1; the engine's own code is not passed on.
MLong ImageCodec::Encoding() {
  if (m_pBitmap == nullptr || m_pPicture == nullptr) return 1;
  const MDWord start = MGetCurTimeStamp();
  EngineForJob job(m_eEngType);
  if (!job.ok()) return 1;
  const MLong result = job.engine->Encoding(m_pPicture, m_pBitmap, m_iQuality);
  zul::LogInfo("jpegCodec->encoding cost:%ld", ElapsedMs(start));
  return result != 0 ? 1 : 0;
}

// Works on the given picture and the engine type alone, so initParam is not needed first.
MLong ImageCodec::getImageBound(ZUL_Picture* pPicture) {
  if (pPicture == nullptr) return 1;
  EngineForJob job(m_eEngType);
  if (!job.ok()) return 4;
  return job.engine->getImageBound(pPicture);
}

// On any failure lSize keeps the value the caller gave it.
MLong ImageCodec::GetFileSize(MLong& lSize, unsigned char* pPath) {
  zul::LogDebug("GetFileSize <------inPPath  %s \n", PrintablePath(pPath));
  if (pPath == nullptr) {
    zul::LogInfo("openFileGetSizeAndData inPPath  null \n");
    return kFileNullPath;
  }
  const char* path = reinterpret_cast<const char*>(pPath);
  // Filled by the check but not used further; the size handed back comes from the opened stream.
  MInt64 statSize = 0;
  const MLong checked = CheckRegularFile(path, &statSize);
  if (checked == kFileOpenFailed) {
    zul::LogInfo("MStreamOpenFromFileS failed\n");
    return kFileOpenFailed;
  }
  if (checked != 0) return checked;
  HMSTREAM stream = MStreamOpenFromFileS(path, STREAM_MODE_READ);
  if (stream == nullptr) {
    zul::LogInfo("MStreamOpenFromFileS failed\n");
    return kFileOpenFailed;
  }
  lSize = MStreamGetSize(stream);
  zul::LogInfo("MStreamClose \n");
  MStreamClose(stream);
  return 0;
}

// Reads at most lSize bytes from the start of the file into the caller's buffer. The count read is
// only logged, and a file shorter than lSize still gives 0.
MLong ImageCodec::GetFileData(unsigned char* pBuffer, MLong lSize, unsigned char* pPath) {
  const MDWord start = MGetCurTimeStamp();
  zul::LogInfo("GetFileData inPPath  %s \n", PrintablePath(pPath));
  if (pPath == nullptr) {
    zul::LogInfo("GetFileData inPPath  null \n");
    return kFileNullPath;
  }
  const char* path = reinterpret_cast<const char*>(pPath);
  MLong result = 0;
  MInt64 statSize = 0;
  HMSTREAM stream = nullptr;
  const MLong checked = CheckRegularFile(path, &statSize);
  // The open sits inside the condition so that it runs only after the check has passed. In the
  // branch for a file that is too large the stream is therefore still null and there is nothing to
  // close.
  if (checked == kFileOpenFailed ||
      (checked == 0 && (stream = MStreamOpenFromFileS(path, STREAM_MODE_READ)) == nullptr)) {
    zul::LogInfo("MStreamOpenFromFileS failed\n");
    result = kFileOpenFailed;
  } else if (checked != 0) {
    // Larger than a 32-bit count of bytes can describe: nothing is read.
    zul::LogInfo("MStreamRead failed\n");
    result = checked;
  } else {
    // Closes the stream at the end of this branch, on success and failure alike, before the total
    // time is logged.
    StreamCloser closer{stream};
    // A null buffer or a count of 0 or less skips the read and counts as 0 bytes, which ends in
    // kFileReadFailed below, as does an empty file.
    const MLong read = (pBuffer != nullptr && lSize > 0) ? MStreamRead(stream, pBuffer, lSize) : 0;
    zul::LogInfo("ImageCodec cpp outPData:%p , length:%d,outCompressSize:%d",
                 static_cast<void*>(pBuffer), static_cast<int>(read), static_cast<int>(lSize));
    if (read <= 0) {
      zul::LogInfo("MStreamRead failed\n");
      result = kFileReadFailed;
    } else {
      zul::LogInfo("MStreamClose \n");
    }
  }
  zul::LogInfo("GetFileData cost:%ld", ElapsedMs(start));
  return result;
}

void ImageCodec::DumpData(char* pPath, void* pData, MLong lSize) {
  DumpDataMode(pPath, pData, lSize, STREAM_MODE_WRITE);
}

// Without a path, or when the open fails, it returns without reporting an error to the caller.
void ImageCodec::DumpDataMode(char* pPath, void* pData, MLong lSize, int iMode) {
  zul::LogInfo("DumpData 1");
  HMSTREAM stream =
      pPath != nullptr ? MStreamOpenFromFileS(pPath, static_cast<MWord>(iMode)) : nullptr;
  zul::LogInfo("DumpData 2 %s ,hFile:%p", pPath ? pPath : "(null)", stream);
  if (stream == nullptr) return;
  zul::LogInfo("DumpData 3");
  // With no data the file is still opened and closed, just not written to.
  if (pData != nullptr && lSize > 0) MStreamWrite(stream, pData, lSize);
  MStreamClose(stream);
  zul::LogInfo("DumpData success");
}
