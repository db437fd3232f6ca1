// Native memory blocks for Java, named by checked handles.
#include "jni/handle_table_internal.h"
#include "jni/natives_internal.h"
#include "platform/log_internal.h"

namespace zul {
namespace jni {

// Returns 0 both when size is below 1, where no allocation is attempted, and when
// CreateMemoryHandle yields 0; only the logged message tells the two apart.
jint Native_createMemHandler(JNIEnv*, jobject, jint size) {
  LogInfo("Native_createMemHandler******in**********");
  jint handle = 0;
  if (size < 1) {
    LogError("memory size not greater than zero:%d", static_cast<int>(size));
  } else {
    handle = CreateMemoryHandle(size);
    if (handle == 0) LogError("memory alloc failed!");
  }
  LogInfo("Native_createMemHandler******out**********");
  return handle;
}

// Returns and logs nothing, so the Java caller gets no result to check.
void Native_destoryMemHandler(JNIEnv*, jobject, jint handle) { DestroyMemoryHandle(handle); }

}  // namespace jni
}  // namespace zul
