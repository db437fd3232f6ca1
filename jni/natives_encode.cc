// Encoding entry points. The encoding engine is not part of the library yet:
// both report failure without touching their arguments.
#include "jni/natives_internal.h"
#include "platform/log_internal.h"

namespace zul {
namespace jni {

jint Native_encoding(JNIEnv*, jobject, jobject, jobject, jint) {
  LogInfo("Native_encoding**********In*********");
  LogInfo("Native_decoding**********OUT*********");
  return 1;
}

jint Native_encodingToFile(JNIEnv*, jobject, jobject, jstring, jint) {
  LogInfo("Native_encodingToFile**********In*********");
  LogInfo("Native_encodingToFile**********OUT*********");
  return 1;
}

}  // namespace jni
}  // namespace zul
