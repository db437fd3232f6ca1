// Decoding and bounds entry points. Every value that comes from Java is
// checked before a container is built; a refusal answers with the code of
// the entry point's family (decoding: 1, 2, 3 or 4; bounds: 0 without
// calling a setter). Containers borrow the Java buffers for one call.
#include <cstdint>
#include <memory>

#include "jni/java_image_internal.h"
#include "jni/natives_internal.h"
#include "platform/log_internal.h"
#include "zul/zul_image_codec.h"
#include "zul/zul_mem.h"

namespace zul {
namespace jni {
namespace {

// Result codes of the decoding entry points.
constexpr jint kOk = 0;
// Also the answer of file decoding when the path gives no text, not just for an unusable image
// object.
constexpr jint kBadObject = 1;
constexpr jint kBadParam = 2;
constexpr jint kBadFormat = 3;
constexpr jint kNoMemory = 4;
// Same value the file helpers use for an empty or unreadable file, so Java sees one code whether
// the helper or the size check in ReadWholeFile refuses it.
constexpr jint kFileUnread = 4102;

// The blocks come from MMemAlloc and so must go back through MMemFree, not delete. unique_ptr does
// not call the deleter for a null pointer.
struct FreeDeleter {
  void operator()(uint8_t* p) const { MMemFree(nullptr, p); }
};
using HeapBytes = std::unique_ptr<uint8_t, FreeDeleter>;

// The checked decoding target: format, size and the buffer it is written to.
struct DecodeTarget {
  // Filled in two steps: CheckTargetShape sets format, width and height, then TakeTargetBuffer
  // uses them to work out how many bytes the buffer must hold. The second step is meaningless
  // without the first.
  BitmapFormat format = BITMAP_FORMAT_INVALID;
  jint width = 0;
  jint height = 0;
  ImageBuffer buffer;
};

// Accepts 1 to 65535; zero and negative values from Java are refused here, before they reach a
// size calculation.
bool SideInRange(jint side) { return side >= 1 && side <= kMaxImageSide; }

// 0, or the refusal code for a target format or size the job cannot make.
jint CheckTargetShape(const JavaImage& image, DecodeTarget* target) {
  // The format is tested before the size, so a target wrong in both answers 3, not 2.
  target->format = convertFormatToZULBitmap(image.pixelFormat);
  if (!IsYuvBitmapFormat(target->format)) {
    LogError("unsupported target pixel format:0x%x", static_cast<unsigned>(image.pixelFormat));
    return kBadFormat;
  }
  if (!SideInRange(image.width) || !SideInRange(image.height)) {
    LogError("invalid target size:%dx%d", static_cast<int>(image.width),
             static_cast<int>(image.height));
    return kBadParam;
  }
  target->width = image.width;
  target->height = image.height;
  return kOk;
}

// 0, or the refusal code for a target buffer that is missing or too small
// for the format at the target's size (counted in 64 bits).
jint TakeTargetBuffer(JNIEnv* env, const JavaImage& image, DecodeTarget* target) {
  // kWriteBack only permits copying back. Nothing is copied to a Java array until RunDecodeJob
  // calls MarkWritten, so a refusal after this point leaves the array as it was.
  if (!getValidBitmapDataPoint(env, image.data, image.memPlane, ImageBuffer::kWriteBack,
                               &target->buffer)) {
    return kNoMemory;
  }
  // 64 bits are needed because the accepted sides go up to 65535: 65535 x 65535 is 4294836225
  // pixels, already beyond a signed 32-bit integer before bytes per pixel are counted.
  const MInt64 needed = BitmapFormatMemSize64(target->format, target->width, target->height);
  if (needed > target->buffer.capacity()) {
    LogError("target buffer too small:%lld < %lld",
             static_cast<long long>(target->buffer.capacity()), static_cast<long long>(needed));
    return kBadParam;
  }
  return kOk;
}

// 0, or the refusal code for JPEG bytes held by a Java image.
jint CheckSourceBytes(JNIEnv* env, const JavaImage& image, ImageBuffer* buffer) {
  if (!getValidBitmapDataPoint(env, image.data, image.memPlane, ImageBuffer::kReadOnly, buffer)) {
    return kNoMemory;
  }
  // The size field gives the length of the JPEG data and may be smaller than the buffer: 5000
  // bytes in an 8192-byte array pass, 9000 do not. Only the first size bytes are handed to the
  // codec.
  if (image.size < 1 || image.size > buffer->capacity()) {
    LogError("invalid source size:%d (buffer %lld)", static_cast<int>(image.size),
             static_cast<long long>(buffer->capacity()));
    return kBadParam;
  }
  return kOk;
}

// Reads a whole file into a new heap block: 0, or the file helpers' code
// (4104 missing or not a regular file, 4102 empty or unreadable), or 4.
jint ReadWholeFile(const JavaPath& path, HeapBytes* bytes, MLong* size) {
  // This codec serves only for its file helpers, so it gets no initParam.
  ImageCodec files;
  jint result = static_cast<jint>(files.GetFileSize(*size, path.bytes()));
  if (result != kOk) {
    LogError("GetFileSize failed \n");
    return result;
  }
  if (*size < 1) {
    LogError("compressSize not greater than zero:%ld \n", static_cast<long>(*size));
    return kFileUnread;
  }
  // From here the block belongs to the caller's HeapBytes, so a failed read below needs no cleanup
  // of its own.
  bytes->reset(static_cast<uint8_t*>(MMemAlloc(nullptr, static_cast<MDWord>(*size))));
  if (!*bytes) {
    LogError("MMemAlloc failed \n");
    return kNoMemory;
  }
  // On a nonzero result the block may be allocated without holding the file's content; callers
  // must use it only after a result of 0.
  result = static_cast<jint>(files.GetFileData(bytes->get(), *size, path.bytes()));
  if (result != kOk) LogError("GetFileData failed \n");
  return result;
}

// kRotate also covers plain decoding, with angle 0. kCrop reads the rectangle and ignores the
// angle.
enum class Job { kRotate, kCrop };

// Runs one façade job from a checked source into a checked target.
jint RunDecodeJob(uint8_t* jpeg, jint jpegSize, DecodeTarget* target, Job job, jint angle,
                  __tag_rect* rect) {
  // The target is one contiguous buffer, so only the first plane pointer is set. Both containers
  // borrow their memory: ImageBuffer gives back the Java side, and HeapBytes frees bytes read from
  // a file.
  MByte* planes[3] = {target->buffer.data(), nullptr, nullptr};
  ZUL_Bitmap bitmap(target->width, target->height, target->format, planes, false);
  ZUL_Picture picture(PICTURE_FORMAT_JPEG, jpeg, jpegSize, false);
  ImageCodec codec;
  codec.initParam(&bitmap, &picture);
  // Marked before the job runs, not after it succeeds, so whatever a failing job has already
  // written to the elements is copied back to the Java array too.
  target->buffer.MarkWritten();
  MLong result;
  // rect must not be null for kCrop; the callers that ask for kRotate pass nullptr.
  if (job == Job::kCrop) {
    result = codec.decodingCrop(*rect);
  } else {
    codec.setRotateAngle(angle);
    result = codec.DecodingRotate();
  }
  if (result != 0) LogError("decodingFromFilePath failed \n");
  // The codec's own code goes to Java unchanged, so a decoding entry point can answer with values
  // other than 1 to 4.
  return static_cast<jint>(result);
}

// The pattern of the in-memory decoding entry points.
jint DecodeFromMemory(JNIEnv* env, jobject targetObject, jobject sourceObject, Job job,
                      jint angle, __tag_rect* rect) {
  // Readers first: their local references outlive the buffers taken from them.
  JavaImageReader source(env, sourceObject);
  if (!source.ok()) return kBadObject;
  JavaImageReader target(env, targetObject);
  if (!target.ok()) return kBadObject;
  if (convertFormatToZULPicture(source.image().pixelFormat) != PICTURE_FORMAT_JPEG) {
    LogInfo("NOW JUST SUPPORT JPEG CODEC");
    return kBadFormat;
  }
  DecodeTarget checkedTarget;
  // Format and size are settled before either buffer is taken, so a refused shape costs no array
  // access.
  jint result = CheckTargetShape(target.image(), &checkedTarget);
  if (result != kOk) return result;
  ImageBuffer sourceBytes;
  result = CheckSourceBytes(env, source.image(), &sourceBytes);
  if (result != kOk) return result;
  // On return the buffers are released before the readers, in reverse order of declaration. That
  // is when a written Java array gets its elements back, while the reader still holds its
  // reference.
  result = TakeTargetBuffer(env, target.image(), &checkedTarget);
  if (result != kOk) return result;
  return RunDecodeJob(sourceBytes.data(), source.image().size, &checkedTarget, job, angle, rect);
}

// The pattern of the file decoding entry points.
jint DecodeFromFile(JNIEnv* env, jobject targetObject, jstring pathString, jint angle) {
  JavaImageReader target(env, targetObject);
  if (!target.ok()) return kBadObject;
  DecodeTarget checkedTarget;
  jint result = CheckTargetShape(target.image(), &checkedTarget);
  // The target is checked completely before the path is looked at, so a bad format answers 3 even
  // when the path is unusable as well, and no file is read for a target that cannot take the
  // result.
  if (result == kOk) result = TakeTargetBuffer(env, target.image(), &checkedTarget);
  if (result != kOk) return result;
  LogInfo("pBitmapDst->getBitmapPlane()[0] %p,dstwidth:%ld,dstheight",
          static_cast<void*>(checkedTarget.buffer.data()), static_cast<long>(checkedTarget.width));
  JavaPath path(env, pathString);
  if (!path.get()) {
    LogError("GetStringUTFChars failed \n");
    return kBadObject;
  }
  HeapBytes bytes;
  MLong size = 0;
  result = ReadWholeFile(path, &bytes, &size);
  if (result != kOk) return result;
  return RunDecodeJob(bytes.get(), size, &checkedTarget, Job::kRotate, angle, nullptr);
}

// Reports a bounds result through the setters; false when one threw.
bool ReportBounds(JNIEnv* env, jobject image, const ImageSetters& setters, jint size,
                  const ZUL_Picture& picture) {
  // The && chain stops at the first setter that throws. If setImageWidth throws, the size is
  // already stored in the Java object while the height is not.
  return CallIntSetter(env, image, setters.setImageSize, size, "setImageSize") &&
         CallIntSetter(env, image, setters.setImageWidth, picture.GetWidth(), "setImageWidth") &&
         CallIntSetter(env, image, setters.setImageHeight, picture.GetHeight(), "setImageHeight");
}

// An answer of 0 means either success or a refusal made here, including a setter that threw; Java
// can tell them apart only by the fields that were set. A nonzero answer is the codec's own code.
jint BoundFromMemory(JNIEnv* env, jobject imageObject) {
  JavaImageReader image(env, imageObject);
  if (!image.ok()) return 0;
  const JavaImage& fields = image.image();
  if (fields.size < 1) {
    LogError("error size not greater than zero.%ld", static_cast<long>(fields.size));
    return 0;
  }
  if (convertFormatToZULPicture(fields.pixelFormat) != PICTURE_FORMAT_JPEG) {
    LogError("error only support JPEG");
    return 0;
  }
  ImageSetters setters;
  // Looked up before the buffer is taken, so a class without the setters is refused before any
  // image data is touched.
  if (!LookupImageSetters(env, image.imageClass(), &setters)) return 0;
  ImageBuffer bytes;
  // The 2 or 4 from CheckSourceBytes is dropped on purpose of the bounds convention: refusals
  // answer 0.
  if (CheckSourceBytes(env, fields, &bytes) != kOk) return 0;
  ZUL_Picture picture(PICTURE_FORMAT_JPEG, bytes.data(), fields.size, false);
  ImageCodec codec;
  // Parses the borrowed bytes and leaves width and height in picture, where ReportBounds reads
  // them; picture must not be reported before this returns 0.
  const jint result = static_cast<jint>(codec.getImageBound(&picture));
  if (result != 0) {
    LogError("getImageBound failed \n");
    return result;
  }
  return ReportBounds(env, imageObject, setters, fields.size, picture) ? kOk : 0;
}

// Unlike BoundFromMemory, this passes the codes of ReadWholeFile through, so a missing file
// answers 4104 and a failed allocation 4. An unusable path, image or setter still answers 0.
jint BoundFromFile(JNIEnv* env, jobject imageObject, jstring pathString) {
  JavaPath path(env, pathString);
  if (!path.get()) return 0;
  LogInfo("pfilePath:%s", path.get());
  JavaImageReader image(env, imageObject);
  if (!image.ok()) {
    LogError("image_cls Find Failed");
    return 0;
  }
  ImageSetters setters;
  if (!LookupImageSetters(env, image.imageClass(), &setters)) return 0;
  HeapBytes bytes;
  MLong size = 0;
  jint result = ReadWholeFile(path, &bytes, &size);
  if (result != kOk) return result;
  ImageCodec codec;
  // The image object's pixelFormat and size are not consulted: the file is taken as JPEG, and its
  // length comes from ReadWholeFile.
  ZUL_Picture picture(PICTURE_FORMAT_JPEG, bytes.get(), size, false);
  result = static_cast<jint>(codec.getImageBound(&picture));
  if (result != 0) {
    LogError("getImageBound failed \n");
    return result;
  }
  // The size reported is the file's length in bytes, which replaces whatever the Java object held.
  return ReportBounds(env, imageObject, setters, size, picture) ? kOk : 0;
}

}  // namespace

jint Native_Decoding(JNIEnv* env, jobject, jobject target, jobject source) {
  LogInfo("Native_decoding**********In*********");
  // Plain decoding is the rotate job with an angle of 0, so it shares every check and code with
  // Native_DecodingAndRotate.
  const jint result = DecodeFromMemory(env, target, source, Job::kRotate, 0, nullptr);
  LogInfo("Native_decoding**********OUT*********");
  return result;
}

jint Native_DecodingAndRotate(JNIEnv* env, jobject, jobject target, jobject source, jint angle) {
  LogInfo("Native_decoding**********In*********");
  // The log lines around this one are the same as in Native_Decoding; only the angle line tells
  // the two entry points apart.
  LogInfo("iRotateAngle:%d", static_cast<int>(angle));
  const jint result = DecodeFromMemory(env, target, source, Job::kRotate, angle, nullptr);
  LogInfo("Native_decoding**********OUT*********");
  return result;
}

jint Native_DecodingWithRect(JNIEnv* env, jobject, jobject target, jobject source, jint left,
                             jint right, jint top, jint bottom) {
  LogInfo("Native_DecodingWithRect**********In*********");
  __tag_rect rect;
  // InitRect turns the Java order into field order: left 10, right 110, top 20, bottom 70 are
  // stored as 10, 20, 110, 70. Swapping the middle arguments here would still compile.
  InitRect(rect, left, right, top, bottom);
  // The rectangle lives on this stack frame, which is enough because the job finishes before the
  // call returns. The 0 is an unused angle.
  const jint result = DecodeFromMemory(env, target, source, Job::kCrop, 0, &rect);
  LogInfo("Native_DecodingWithRect**********OUT*********");
  return result;
}

jint Native_DecodingFromFile(JNIEnv* env, jobject, jobject target, jstring path) {
  LogInfo("Native_decodingFromFile**********In*********");
  const jint result = DecodeFromFile(env, target, path, 0);
  LogInfo("Native_decodingFromFile**********OUT*********");
  return result;
}

jint Native_DecodingFromFileAndRotate(JNIEnv* env, jobject, jobject target, jstring path,
                                      jint angle) {
  LogInfo("Native_decodingFromFile**********In*********");
  // The angle goes straight through to setRotateAngle; the binding does not check it, so a refusal
  // of an angle can only come from the codec.
  const jint result = DecodeFromFile(env, target, path, angle);
  LogInfo("Native_decodingFromFile**********OUT*********");
  return result;
}

jint Native_getImageBound(JNIEnv* env, jobject, jobject image) {
  LogInfo("Native_getImageBound*********in*******");
  const jint result = BoundFromMemory(env, image);
  LogInfo("Native_getImageBound*********ret:%d*******", static_cast<int>(result));
  LogInfo("Native_getImageBound*********out*******");
  return result;
}

jint Native_getImageBoundFromFile(JNIEnv* env, jobject, jobject image, jstring path) {
  LogInfo("Native_getImageBound*********in*******");
  const jint result = BoundFromFile(env, image, path);
  // Logs the answer because 0 alone does not show whether the bounds were set. The text is shared
  // with Native_getImageBound, but BoundFromFile also logs the path.
  LogInfo("Native_getImageBound*********ret:%d*******", static_cast<int>(result));
  LogInfo("Native_getImageBound*********out*******");
  return result;
}

}  // namespace jni
}  // namespace zul
