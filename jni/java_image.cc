/*
 * Carries image data between Java objects and native code. Format codes are mapped to native
 * enums, JavaImageReader copies an image object's fields into a plain struct, and the buffer
 * functions lend out its pixels, taken from a Java byte array or from a pinned native block.
 * Failing JNI calls are cleared and logged here, so callers see a false, null or unset result
 * instead of a pending Java exception. An ImageBuffer borrows both the JNIEnv and the array
 * reference, so it must be released on the same thread and before the JavaImageReader that
 * supplied the array.
 */
#include "jni/java_image_internal.h"

#include <cstdint>

#include "platform/log_internal.h"

namespace zul {
namespace jni {

const char* const JNI_ZUL_IMAGE = "com/korvani/imagecodec/jni/ZUL_Image";
const char* const JNI_ZUL_IMAGECODEC = "com/korvani/imagecodec/jni/ZUL_ImageCodec";

namespace {

struct JavaFormat {
  jint code;
  BitmapFormat format;
};

constexpr JavaFormat kJavaFormats[] = {
    {TRNX_PAF_I420, BITMAP_FORMAT_I420},   {TRNX_PAF_NV21, BITMAP_FORMAT_NV21},
    {TRNX_PAF_NV12, BITMAP_FORMAT_NV12},   {TRNX_PAF_YUYV, BITMAP_FORMAT_YUYV},
    {TRNX_PAF_I422H, BITMAP_FORMAT_I422H}, {TRNX_PAF_I422V, BITMAP_FORMAT_I422V},
    {TRNX_PAF_I444, BITMAP_FORMAT_I444},   {TRNX_PAF_RGB32_A8R8G8B8, BITMAP_FORMAT_RGB32_A8R8G8B8},
    {TRNX_PAF_RGB32_R8G8B8, BITMAP_FORMAT_RGB32_R8G8B8},
};

// Engine colour-space id of 32-bit R8G8B8, logged when Java asks for it.
constexpr long kSpaceIdRgb32R8G8B8 = 0x17000777;

}  // namespace

// Linear search of kJavaFormats; the first matching row wins, and a code without a row gives
// BITMAP_FORMAT_INVALID.
BitmapFormat convertFormatToZULBitmap(MLong code) {
  for (const JavaFormat& entry : kJavaFormats) {
    if (entry.code != code) continue;
    if (entry.format == BITMAP_FORMAT_RGB32_R8G8B8) {
      LogInfo("MPAF_RGB32_R8G8B8:%ld", kSpaceIdRgb32R8G8B8);
    }
    return entry.format;
  }
  return BITMAP_FORMAT_INVALID;
}

PictureFormat convertFormatToZULPicture(MLong code) {
  return code == kJavaPictureJpeg ? PICTURE_FORMAT_JPEG : PICTURE_FORMAT_INVALID;
}

// A range test: it depends on the enum keeping the YUV formats contiguous, from I420 to I444.
bool IsYuvBitmapFormat(BitmapFormat format) {
  return format >= BITMAP_FORMAT_I420 && format <= BITMAP_FORMAT_I444;
}

// Takes both horizontal edges before the vertical ones, so (rect, 0, 640, 0, 480) sets right to
// 640 and bottom to 480.
void InitRect(__tag_rect& rect, MLong left, MLong right, MLong top, MLong bottom) {
  rect.left = left;
  rect.top = top;
  rect.right = right;
  rect.bottom = bottom;
}

// True means an exception was pending and is now gone. Clearing comes first because most JNI calls
// are not allowed while one is pending.
bool ClearPendingException(JNIEnv* env, const char* what) {
  if (!env->ExceptionCheck()) return false;
  env->ExceptionClear();
  LogError("%s", what);
  return true;
}

// A null path and a failed conversion both leave chars_ null; only the failure is logged.
JavaPath::JavaPath(JNIEnv* env, jstring path) : env_(env), path_(path), chars_(nullptr) {
  if (!path) return;
  chars_ = env->GetStringUTFChars(path, nullptr);
  if (!chars_) ClearPendingException(env, "GetStringUTFChars failed \n");
}

JavaPath::~JavaPath() {
  if (chars_) env_->ReleaseStringUTFChars(path_, chars_);
}

JavaImageReader::JavaImageReader(JNIEnv* env, jobject image) : env_(env) {
  if (!image) {
    LogError("GetObjectClass failed \n");
    return;
  }
  class_ = env->GetObjectClass(image);
  if (!class_) {
    // Cleared by hand because ClearPendingException logs only when an exception is pending, and
    // this message is wanted either way.
    if (env->ExceptionCheck()) env->ExceptionClear();
    LogError("GetObjectClass failed \n");
    return;
  }
  // Each lookup runs only if the one before it succeeded, since a failed GetFieldID leaves an
  // exception pending. A non-null planes therefore proves that all six ids are valid.
  const jfieldID size = env->GetFieldID(class_, "miSize", "I");
  const jfieldID width = size ? env->GetFieldID(class_, "miWidth", "I") : nullptr;
  const jfieldID height = width ? env->GetFieldID(class_, "miHeight", "I") : nullptr;
  const jfieldID format = height ? env->GetFieldID(class_, "miPixelFormat", "I") : nullptr;
  const jfieldID data = format ? env->GetFieldID(class_, "mData", "[B") : nullptr;
  const jfieldID planes = data ? env->GetFieldID(class_, "mhMemPlane", "[I") : nullptr;
  if (!planes) {
    ClearPendingException(env, "GetFieldID failed \n");
    return;
  }
  image_.size = env->GetIntField(image, size);
  image_.width = env->GetIntField(image, width);
  image_.height = env->GetIntField(image, height);
  image_.pixelFormat = env->GetIntField(image, format);
  image_.data = static_cast<jbyteArray>(env->GetObjectField(image, data));
  image_.memPlane = static_cast<jintArray>(env->GetObjectField(image, planes));
  // Set last, so every early return leaves the reader not ok. Null mData or mhMemPlane still
  // counts as ok; getValidBitmapDataPoint deals with them.
  ok_ = !ClearPendingException(env, "GetField failed \n");
}

JavaImageReader::~JavaImageReader() {
  if (image_.memPlane) env_->DeleteLocalRef(image_.memPlane);
  if (image_.data) env_->DeleteLocalRef(image_.data);
  if (class_) env_->DeleteLocalRef(class_);
}

// Chained like the field lookups: the ids must be null on entry, because a failed step leaves the
// later ones untouched and the next test reads them.
bool LookupImageSetters(JNIEnv* env, jclass imageClass, ImageSetters* setters) {
  setters->setImageSize = env->GetMethodID(imageClass, "setImageSize", "(I)V");
  if (setters->setImageSize)
    setters->setImageWidth = env->GetMethodID(imageClass, "setImageWidth", "(I)V");
  if (setters->setImageWidth)
    setters->setImageHeight = env->GetMethodID(imageClass, "setImageHeight", "(I)V");
  if (setters->setImageHeight)
    setters->setImagePixelFormat = env->GetMethodID(imageClass, "setImagePixelFormat", "(I)V");
  if (setters->setImagePixelFormat) return true;
  ClearPendingException(env, "GetMethodID failed \n");
  LogError("Get Methods Failed");
  return false;
}

bool CallIntSetter(JNIEnv* env, jobject image, jmethodID setter, jint value, const char* name) {
  env->CallVoidMethod(image, setter, value);
  if (!env->ExceptionCheck()) return true;
  env->ExceptionClear();
  LogError("%s threw an exception", name);
  return false;
}

// Fills the buffer from data if it is non-null, otherwise from the first entry of handles. On
// failure the buffer holds no pixels.
bool getValidBitmapDataPoint(JNIEnv* env, jbyteArray data, jintArray handles,
                             ImageBuffer::Access access, ImageBuffer* buffer) {
  releaseValidBitmapDataPointAndRef(buffer);
  buffer->env_ = env;
  buffer->access_ = access;
  if (data) {
    const jsize length = env->GetArrayLength(data);
    jbyte* elements = env->GetByteArrayElements(data, nullptr);
    if (!elements) {
      ClearPendingException(env, "GetByteArrayElements failed");
      return false;
    }
    buffer->array_ = data;
    buffer->address_ = reinterpret_cast<uint8_t*>(elements);
    buffer->capacity_ = length;
    LogInfo("mData!=MNull,pdstData:%p", static_cast<void*>(elements));
    return true;
  }
  if (handles) {
    // Reading one element from an empty array would throw.
    if (env->GetArrayLength(handles) < 1) {
      LogError("mhMemPlane is empty");
      return false;
    }
    jint handle = 0;
    env->GetIntArrayRegion(handles, 0, 1, &handle);
    if (ClearPendingException(env, "GetIntArrayRegion failed")) return false;
    // The pin keeps the block allocated even if Java destroys the handle while the buffer is in
    // use.
    buffer->block_ = PinMemoryHandle(handle);
    if (!buffer->block_) {
      LogError("unknown memory handle:%d", static_cast<int>(handle));
      return false;
    }
    buffer->address_ = buffer->block_.data();
    buffer->capacity_ = static_cast<int64_t>(buffer->block_.size());
    LogInfo("mPlanArray!=MNull,pdstData:%p", static_cast<void*>(buffer->address_));
    return true;
  }
  LogError("mhMemPlane and mData must not all null");
  return false;
}

void releaseValidBitmapDataPointAndRef(ImageBuffer* buffer) {
  if (buffer->array_) {
    // Mode 0 copies the elements back and frees them, JNI_ABORT frees them without copying. A
    // kWriteBack buffer that was never marked written thus leaves the Java array as it was.
    const bool writeBack = buffer->access_ == ImageBuffer::kWriteBack && buffer->written_;
    buffer->env_->ReleaseByteArrayElements(buffer->array_,
                                           reinterpret_cast<jbyte*>(buffer->address_),
                                           writeBack ? 0 : JNI_ABORT);
    buffer->array_ = nullptr;
  }
  // Does nothing when no block is pinned, so releasing twice is harmless.
  buffer->block_.Release();
  buffer->address_ = nullptr;
  buffer->capacity_ = 0;
  buffer->written_ = false;
}

ImageBuffer::~ImageBuffer() { releaseValidBitmapDataPointAndRef(this); }

}  // namespace jni
}  // namespace zul
