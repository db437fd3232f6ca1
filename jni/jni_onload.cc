// Library load and unload: registers the native methods of the two Java
// classes, and the logging switch the Java side turns.
#include <jni.h>

#include "jni/java_image_internal.h"
#include "jni/natives_internal.h"
#include "platform/log_internal.h"
#include "zul/zul_export.h"

namespace zul {
namespace jni {
namespace {

// Used for GetEnv in both load and unload and returned from JNI_OnLoad; the VM refuses a library
// whose returned version it does not support.
constexpr jint kJniVersion = JNI_VERSION_1_4;

// JNI descriptor of one image argument. Adjacent string literals join, so "(" ZUL_IMAGE_SIG
// ZUL_IMAGE_SIG "I)I" reads as a method taking two images and an int and returning an int.
#define ZUL_IMAGE_SIG "Lcom/korvani/imagecodec/jni/ZUL_Image;"
// JNINativeMethod has plain char* fields, hence the const_casts. The cast to void* drops the
// function's type, so the compiler cannot notice a signature string that disagrees with the C++
// parameters; change both together.
#define ZUL_NATIVE(name, signature, function) \
  { const_cast<char*>(name), const_cast<char*>(signature), reinterpret_cast<void*>(function) }

// Names and signatures must match the Java declarations letter for letter, spelling included, or
// RegisterNatives fails and the library does not load.
const JNINativeMethod kImageMethods[] = {
    ZUL_NATIVE("native_createMemHandler", "(I)I", Native_createMemHandler),
    ZUL_NATIVE("native_destoryMemHandler", "(I)V", Native_destoryMemHandler),
};

// The four ints of native_decodingWithRect arrive as left, right, top, bottom, which is not the
// field order of __tag_rect.
const JNINativeMethod kImageCodecMethods[] = {
    ZUL_NATIVE("native_decoding", "(" ZUL_IMAGE_SIG ZUL_IMAGE_SIG ")I", Native_Decoding),
    ZUL_NATIVE("native_decodingAndRotate", "(" ZUL_IMAGE_SIG ZUL_IMAGE_SIG "I)I",
               Native_DecodingAndRotate),
    ZUL_NATIVE("native_decodingWithRect", "(" ZUL_IMAGE_SIG ZUL_IMAGE_SIG "IIII)I",
               Native_DecodingWithRect),
    ZUL_NATIVE("native_decodingFromFile", "(" ZUL_IMAGE_SIG "Ljava/lang/String;)I",
               Native_DecodingFromFile),
    ZUL_NATIVE("native_decodingFromFileAndRotate", "(" ZUL_IMAGE_SIG "Ljava/lang/String;I)I",
               Native_DecodingFromFileAndRotate),
    ZUL_NATIVE("native_encoding", "(" ZUL_IMAGE_SIG ZUL_IMAGE_SIG "I)I", Native_encoding),
    ZUL_NATIVE("native_encodingToFile", "(" ZUL_IMAGE_SIG "Ljava/lang/String;I)I",
               Native_encodingToFile),
    ZUL_NATIVE("native_getImageBoundFromFile", "(" ZUL_IMAGE_SIG "Ljava/lang/String;)I",
               Native_getImageBoundFromFile),
    ZUL_NATIVE("native_getImageBound", "(" ZUL_IMAGE_SIG ")I", Native_getImageBound),
    ZUL_NATIVE("native_openLog", "(Z)I", Native_OpenLog),
};

#undef ZUL_NATIVE
#undef ZUL_IMAGE_SIG

// N is deduced from the table itself, so the count handed to RegisterNatives follows when an entry
// is added or removed.
template <size_t N>
bool registerNativeMethods(JNIEnv* env, const char* className, const JNINativeMethod (&methods)[N]) {
  LogInfo("registerNativeMethods*************In*************");
  LocalRef<jclass> cls(env, env->FindClass(className));
  if (!cls) {
    // A failed FindClass leaves a Java exception pending. It is cleared here, and the failure
    // travels on as false, which JNI_OnLoad turns into -1.
    ClearPendingException(env, "FindClass failed");
    LogError("registerNativeMethods: class %s not found", className);
    return false;
  }
  if (env->RegisterNatives(cls.get(), methods, static_cast<jint>(N)) < 0) {
    ClearPendingException(env, "RegisterNatives failed");
    LogError("registerNativeMethods: RegisterNatives failed for %s", className);
    return false;
  }
  LogInfo("registerNativeMethods*************Out*************");
  return true;
}

// Best effort: a class that cannot be found is skipped with its exception cleared, so JNI_OnUnload
// can still go on to the next class.
void unregisterNativeMethods(JNIEnv* env, const char* className) {
  LocalRef<jclass> cls(env, env->FindClass(className));
  if (!cls) {
    ClearPendingException(env, "FindClass failed");
    return;
  }
  env->UnregisterNatives(cls.get());
  ClearPendingException(env, "UnregisterNatives failed");
}

}  // namespace

// Any nonzero jboolean switches logging on, and the answer is 0 in both cases.
jint Native_OpenLog(JNIEnv*, jobject, jboolean enable) {
  LogSetOpen(enable != JNI_FALSE);
  return 0;
}

}  // namespace jni
}  // namespace zul

ZUL_CAPI jint JNI_OnLoad(JavaVM* vm, void*) {
  using namespace zul::jni;
  zul::LogInfo("JNI_OnLoad*************In*************");
  JNIEnv* env = nullptr;
  // GetEnv yields the environment of the calling thread and fails when that thread is not
  // attached. Since -1 is no valid JNI version, returning it makes the VM reject the library.
  if (vm->GetEnv(reinterpret_cast<void**>(&env), kJniVersion) != JNI_OK || !env) return -1;
  zul::LogInfo("JNI_OnLoad*************JNI_ZUL_IMAGE*************");
  if (!registerNativeMethods(env, JNI_ZUL_IMAGE, kImageMethods)) return -1;
  zul::LogInfo("JNI_OnLoad*************JNI_ZUL_IMAGECODEC*************");
  if (!registerNativeMethods(env, JNI_ZUL_IMAGECODEC, kImageCodecMethods)) return -1;
  zul::LogInfo("JNI_OnLoad*************Out*************");
  return kJniVersion;
}

ZUL_CAPI void JNI_OnUnload(JavaVM* vm, void*) {
  using namespace zul::jni;
  zul::LogInfo("JNI_OnUnload*************In*************");
  JNIEnv* env = nullptr;
  if (vm->GetEnv(reinterpret_cast<void**>(&env), kJniVersion) != JNI_OK || !env) return;
  unregisterNativeMethods(env, JNI_ZUL_IMAGE);
  unregisterNativeMethods(env, JNI_ZUL_IMAGECODEC);
  zul::LogInfo("JNI_OnUnload*************out*************");
}
