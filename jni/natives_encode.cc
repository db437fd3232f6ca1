// Encoding entry points. The source image's format, size and buffer are
// checked before a container is built (its memory size, counted in 64 bits,
// must fit the Java array or the native block); an encoder failure is
// reported as 1 and no setter is called. The file variant writes through a
// temporary file in the target's folder and renames it, so an existing file
// is never replaced by a broken one.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "jni/java_image_internal.h"
#include "jni/natives_internal.h"
#include "platform/log_internal.h"
#include "zul/zul_image_codec.h"
#include "zul/zul_mem.h"

namespace zul {
namespace jni {
namespace {

constexpr jint kOk = 0;
constexpr jint kFailed = 1;
constexpr jint kNoObject = 4;

// The checked source: an encodable format, its size and the buffer holding
// at least the format's memory size.
struct EncodeSource {
  BitmapFormat format = BITMAP_FORMAT_INVALID;
  jint width = 0;
  jint height = 0;
  ImageBuffer buffer;
};

bool Encodable(BitmapFormat format) {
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

jint TakeSource(JNIEnv* env, const JavaImage& image, EncodeSource* source) {
  source->format = convertFormatToZULBitmap(image.pixelFormat);
  if (!Encodable(source->format)) {
    LogError("unsupported source pixel format:0x%x", static_cast<unsigned>(image.pixelFormat));
    return kFailed;
  }
  if (image.width < 1 || image.width > kMaxImageSide || image.height < 1 || image.height > kMaxImageSide) {
    LogError("invalid source size:%dx%d", static_cast<int>(image.width), static_cast<int>(image.height));
    return kFailed;
  }
  source->width = image.width;
  source->height = image.height;
  if (!getValidBitmapDataPoint(env, image.data, image.memPlane, ImageBuffer::kReadOnly, &source->buffer)) {
    return kFailed;
  }
  const MInt64 needed = BitmapFormatMemSize64(source->format, source->width, source->height);
  if (needed > source->buffer.capacity()) {
    LogError("source buffer too small:%lld < %lld", static_cast<long long>(source->buffer.capacity()),
             static_cast<long long>(needed));
    return kFailed;
  }
  return kOk;
}

// Runs the façade's Encoding into `picture`: 0 or 1.
jint EncodeInto(EncodeSource* source, jint quality, ZUL_Picture* picture) {
  MByte* planes[3] = {source->buffer.data(), nullptr, nullptr};
  ZUL_Bitmap bitmap(source->width, source->height, source->format, planes, false);
  // jint is long on some 32-bit JDKs; the width-and-height form takes MLong.
  picture->BuildPicture(PICTURE_FORMAT_JPEG, nullptr, static_cast<MLong>(source->width),
                        static_cast<MLong>(source->height));
  ImageCodec codec;
  codec.initParam(&bitmap, picture);
  codec.setQuality(quality);
  const jint result = codec.Encoding() == 0 && picture->getData() != nullptr && picture->getDataSize() > 0
                          ? kOk
                          : kFailed;
  if (result != kOk) LogInfo("decodingFromFilePath failed \n");
  return result;
}

// Writes all bytes to a new temporary file next to `path`, then renames it
// over `path`. False (and nothing left behind) on any failure.
bool WriteFileSafely(const char* path, const MByte* data, MLong size) {
  static const char kSuffix[] = ".zul-XXXXXX";
  const size_t length = std::strlen(path);
  if (length > UINT32_MAX - sizeof kSuffix) return false;
  char* name = static_cast<char*>(MMemAlloc(nullptr, static_cast<MDWord>(length + sizeof kSuffix)));
  if (name == nullptr) {
    LogError("no memory for a file name next to %s", path);
    return false;
  }
  std::memcpy(name, path, length);
  std::memcpy(name + length, kSuffix, sizeof kSuffix);
  const int fd = mkstemp(name);
  if (fd < 0) {
    LogError("cannot create a file next to %s", path);
    MMemFree(nullptr, name);
    return false;
  }
  // mkstemp makes the file private; give it the usual permissions.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  bool ok = true;
  MLong done = 0;
  while (ok && done < size) {
    const ssize_t n = write(fd, data + done, static_cast<size_t>(size - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else done += static_cast<MLong>(n);
  }
  if (close(fd) != 0) ok = false;
  if (ok && std::rename(name, path) != 0) ok = false;
  if (!ok) {
    std::remove(name);
    LogError("cannot write %s", path);
  }
  MMemFree(nullptr, name);
  return ok;
}

}  // namespace

jint Native_encoding(JNIEnv* env, jobject, jobject output, jobject source, jint quality) {
  LogInfo("Native_encoding**********In*********");
  jint result = kFailed;
  {
    LocalRef<jclass> outputClass(env, output ? env->GetObjectClass(output) : nullptr);
    if (!outputClass) {
      ClearPendingException(env, "GetObjectClass failed \n");
      LogError("GetObjectClass failed \n");
      LogInfo("Native_decoding**********OUT*********");
      return kFailed;
    }
    const jmethodID setImageSize = env->GetMethodID(outputClass.get(), "setImageSize", "(I)V");
    const jmethodID setImageData =
        setImageSize ? env->GetMethodID(outputClass.get(), "setImageData", "([B)V") : nullptr;
    // A missing setter leaves an exception pending: it is cleared and the
    // source is not read, since no JNI call may run with one pending.
    if (!setImageSize || !setImageData) {
      ClearPendingException(env, "GetMethodID failed \n");
    } else {
      JavaImageReader reader(env, source);
      EncodeSource checked;
      if (reader.ok() && TakeSource(env, reader.image(), &checked) == kOk) {
        ZUL_Picture picture;
        result = EncodeInto(&checked, quality, &picture);
        if (result == kOk) {
          const jint length = static_cast<jint>(picture.getDataSize());
          LocalRef<jbyteArray> array(env, env->NewByteArray(length));
          if (!array) {
            ClearPendingException(env, "NewByteArray failed \n");
            result = kNoObject;
          } else {
            env->SetByteArrayRegion(array.get(), 0, length, reinterpret_cast<const jbyte*>(picture.getData()));
            if (ClearPendingException(env, "SetByteArrayRegion failed \n") ||
                !CallIntSetter(env, output, setImageSize, length, "setImageSize")) {
              result = kFailed;
            } else {
              env->CallVoidMethod(output, setImageData, array.get());
              if (ClearPendingException(env, "setImageData threw an exception")) result = kFailed;
            }
          }
        }
      }
      releaseValidBitmapDataPointAndRef(&checked.buffer);
    }
  }
  LogInfo("Native_decoding**********OUT*********");
  return result;
}

jint Native_encodingToFile(JNIEnv* env, jobject, jobject source, jstring path, jint quality) {
  LogInfo("Native_encodingToFile**********In*********");
  jint result = kFailed;
  {
    JavaPath file(env, path);
    JavaImageReader reader(env, source);
    if (reader.ok()) {
      LogInfo("Native_encodingToFile srcPixelFormat:%ld", static_cast<long>(reader.image().pixelFormat));
      EncodeSource checked;
      if (file.get() == nullptr) {
        LogError("no file path");
      } else if (TakeSource(env, reader.image(), &checked) == kOk) {
        LogInfo("pBitmapSrc->getBitmapPlane()[0] %p,srcwidth:%ld,srcheight:%ld,",
                static_cast<void*>(checked.buffer.data()), static_cast<long>(checked.width),
                static_cast<long>(checked.height));
        LogInfo("bitmapformat:%ld", static_cast<long>(checked.format));
        ZUL_Picture picture;
        result = EncodeInto(&checked, quality, &picture);
        if (result == kOk && !WriteFileSafely(file.get(), picture.getData(), picture.getDataSize())) {
          result = kFailed;
        }
      }
      releaseValidBitmapDataPointAndRef(&checked.buffer);
    }
  }
  LogInfo("Native_encodingToFile**********OUT*********");
  return result;
}

}  // namespace jni
}  // namespace zul
