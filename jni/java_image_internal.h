// Access to the Java image objects (com/korvani/imagecodec/jni/ZUL_Image):
// their fields, their setters and the buffer behind them, with every JNI
// failure turned into a plain result and every reference released by a
// scope guard.
#ifndef ZUL_JNI_JAVA_IMAGE_INTERNAL_H
#define ZUL_JNI_JAVA_IMAGE_INTERNAL_H

#include <jni.h>

#include <cstdint>

#include "jni/handle_table_internal.h"
#include "zul/zul_image_codec.h"

namespace zul {
namespace jni {

extern const char* const JNI_ZUL_IMAGE;
extern const char* const JNI_ZUL_IMAGECODEC;

// Java code of compressed JPEG data in miPixelFormat.
constexpr jint kJavaPictureJpeg = 0x100001;
// Largest width or height the binding accepts.
constexpr jint kMaxImageSide = 65535;

BitmapFormat convertFormatToZULBitmap(MLong code);
PictureFormat convertFormatToZULPicture(MLong code);
// True for the seven YUV layouts a container can hold.
bool IsYuvBitmapFormat(BitmapFormat format);

// Stores the values in the field order left, top, right, bottom; the
// arguments come in the Java order left, right, top, bottom.
void InitRect(__tag_rect& rect, MLong left, MLong right, MLong top, MLong bottom);

// Clears a pending Java exception and logs `what` when there was one.
bool ClearPendingException(JNIEnv* env, const char* what);

// Deletes a local reference at the end of a scope.
template <typename T>
class LocalRef {
 public:
  LocalRef(JNIEnv* env, T ref) : env_(env), ref_(ref) {}
  ~LocalRef() {
    if (ref_) env_->DeleteLocalRef(ref_);
  }
  LocalRef(const LocalRef&) = delete;
  LocalRef& operator=(const LocalRef&) = delete;
  T get() const { return ref_; }
  explicit operator bool() const { return ref_ != nullptr; }

 private:
  JNIEnv* env_;
  T ref_;
};

// The UTF-8 text of a Java string for the length of a scope.
class JavaPath {
 public:
  JavaPath(JNIEnv* env, jstring path);
  ~JavaPath();
  JavaPath(const JavaPath&) = delete;
  JavaPath& operator=(const JavaPath&) = delete;
  const char* get() const { return chars_; }
  unsigned char* bytes() const {
    return reinterpret_cast<unsigned char*>(const_cast<char*>(chars_));
  }

 private:
  JNIEnv* env_;
  jstring path_;
  const char* chars_;
};

// The fields of a Java image object, read in one go. Fails (exception
// cleared, logged) for a null object, a class without one of the fields
// or a failed read.
struct JavaImage {
  jint size = 0;
  jint width = 0;
  jint height = 0;
  jint pixelFormat = 0;
  jbyteArray data = nullptr;
  jintArray memPlane = nullptr;
};

class JavaImageReader {
 public:
  JavaImageReader(JNIEnv* env, jobject image);
  ~JavaImageReader();
  JavaImageReader(const JavaImageReader&) = delete;
  JavaImageReader& operator=(const JavaImageReader&) = delete;

  // False when the image is null, its class or a field is missing.
  bool ok() const { return ok_; }
  const JavaImage& image() const { return image_; }
  jclass imageClass() const { return class_; }

 private:
  JNIEnv* env_;
  jclass class_ = nullptr;
  JavaImage image_;
  bool ok_ = false;
};

// The setters the bound entry points report through.
struct ImageSetters {
  jmethodID setImageSize = nullptr;
  jmethodID setImageWidth = nullptr;
  jmethodID setImageHeight = nullptr;
  jmethodID setImagePixelFormat = nullptr;
};
// False (exception cleared, "Get Methods Failed" logged) when one is missing.
bool LookupImageSetters(JNIEnv* env, jclass imageClass, ImageSetters* setters);
// Calls one "(I)V" setter; false (exception cleared, logged) when it threw.
bool CallIntSetter(JNIEnv* env, jobject image, jmethodID setter, jint value, const char* name);

// The buffer behind a Java image for the length of one call: the elements
// of mData, or the pinned native block named by mhMemPlane[0] when mData is
// null. Releases everything it took when it goes out of scope.
class ImageBuffer {
 public:
  enum Access { kReadOnly, kWriteBack };
  ImageBuffer() = default;
  ~ImageBuffer();
  ImageBuffer(const ImageBuffer&) = delete;
  ImageBuffer& operator=(const ImageBuffer&) = delete;

  uint8_t* data() const { return address_; }
  int64_t capacity() const { return capacity_; }
  // The buffer was handed to a job: write Java array elements back.
  void MarkWritten() { written_ = true; }

 private:
  friend bool getValidBitmapDataPoint(JNIEnv*, jbyteArray, jintArray, ImageBuffer::Access,
                                      ImageBuffer*);
  friend void releaseValidBitmapDataPointAndRef(ImageBuffer*);
  JNIEnv* env_ = nullptr;
  jbyteArray array_ = nullptr;
  PinnedBlock block_;
  uint8_t* address_ = nullptr;
  int64_t capacity_ = 0;
  Access access_ = kReadOnly;
  bool written_ = false;
};

// Takes the buffer of an image: mData's elements when mData is not null,
// else the block of the handle in mhMemPlane[0]. False ("no buffer") when
// both are null, mhMemPlane is empty, the handle is unknown or the elements
// cannot be taken. The references themselves stay owned by the caller.
bool getValidBitmapDataPoint(JNIEnv* env, jbyteArray data, jintArray handles,
                             ImageBuffer::Access access, ImageBuffer* buffer);
// Gives the buffer back: array elements are copied back only when the
// buffer is writable and was written, else released with JNI_ABORT; a
// native block is unpinned. Safe to call twice.
void releaseValidBitmapDataPointAndRef(ImageBuffer* buffer);

}  // namespace jni
}  // namespace zul

#endif  // ZUL_JNI_JAVA_IMAGE_INTERNAL_H
