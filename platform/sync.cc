// Mutexes and auto-reset events over POSIX threads, and the Mutex lock class.
#include <pthread.h>

#include <cstdint>

#include "platform/log_internal.h"
#include "zul/zul_mem.h"
#include "zul/zul_sync.h"

namespace {

// Wraps POSIX mutexes and condition variables behind opaque heap handles, and gives the Mutex
// class a mutex of its own as a member. An event is a flag guarded by its mutex: MEventSignal sets
// it and wakes a waiter, and MEventWait takes it and clears it, so one signal releases one wait. A
// handle must come from the matching create call and not be used after its destroy call. Most
// calls on a null handle return this code; MMutexDestroy accepts null and returns 0.
constexpr MRESULT kNullHandle = 2;

struct Event {
  pthread_mutex_t mutex;
  pthread_cond_t cond;
  int32_t signalled;
};

}  // namespace

ZUL_CAPI MHandle MMutexCreate(void) {
  auto* mutex = static_cast<pthread_mutex_t*>(MMemAlloc(nullptr, sizeof(pthread_mutex_t)));
  if (mutex == nullptr) return nullptr;
  // Default attributes do not promise a recursive mutex, so a thread must not lock again one it
  // already holds.
  if (pthread_mutex_init(mutex, nullptr) != 0) {
    MMemFree(nullptr, mutex);
    return nullptr;
  }
  return mutex;
}

ZUL_CAPI MRESULT MMutexLock(MHandle hMutex) {
  if (hMutex == nullptr) return kNullHandle;
  pthread_mutex_lock(static_cast<pthread_mutex_t*>(hMutex));
  return 0;
}

ZUL_CAPI MRESULT MMutexUnlock(MHandle hMutex) {
  if (hMutex == nullptr) return kNullHandle;
  pthread_mutex_unlock(static_cast<pthread_mutex_t*>(hMutex));
  return 0;
}

ZUL_CAPI MRESULT MMutexDestroy(MHandle hMutex) {
  if (hMutex == nullptr) return 0;
  pthread_mutex_destroy(static_cast<pthread_mutex_t*>(hMutex));
  MMemFree(nullptr, hMutex);
  return 0;
}

ZUL_CAPI MHandle MEventCreate(void) {
  auto* event = static_cast<Event*>(MMemAlloc(nullptr, sizeof(Event)));
  if (event == nullptr) return nullptr;
  if (pthread_mutex_init(&event->mutex, nullptr) != 0) {
    MMemFree(nullptr, event);
    return nullptr;
  }
  if (pthread_cond_init(&event->cond, nullptr) != 0) {
    // Undoes the steps already taken in reverse order, so a failed create leaves nothing behind.
    pthread_mutex_destroy(&event->mutex);
    MMemFree(nullptr, event);
    return nullptr;
  }
  event->signalled = 0;
  return event;
}

ZUL_CAPI MRESULT MEventSignal(MHandle hEvent) {
  if (hEvent == nullptr) return kNullHandle;
  auto* event = static_cast<Event*>(hEvent);
  pthread_mutex_lock(&event->mutex);
  // The flag stays set when nobody is waiting, so a later wait returns at once. Signals do not add
  // up: two before a wait release only one.
  event->signalled = 1;
  const int rc = pthread_cond_signal(&event->cond);
  pthread_mutex_unlock(&event->mutex);
  return rc == 0 ? 0 : 1;
}

ZUL_CAPI MRESULT MEventReset(MHandle hEvent) {
  if (hEvent == nullptr) return kNullHandle;
  auto* event = static_cast<Event*>(hEvent);
  pthread_mutex_lock(&event->mutex);
  event->signalled = 0;
  pthread_mutex_unlock(&event->mutex);
  return 0;
}

ZUL_CAPI MRESULT MEventWait(MHandle hEvent, MLong lTimeout) {
  if (hEvent == nullptr) return kNullHandle;
  auto* event = static_cast<Event*>(hEvent);
  // Result 1 stands for both a failed call and an event that was not signalled, so callers cannot
  // tell them apart.
  if (pthread_mutex_lock(&event->mutex) != 0) return 1;
  MRESULT result;
  if (event->signalled != 0) {
    result = 0;
  } else if (lTimeout == MEVENT_WAIT_INFINITE) {
    result = 0;
    // The flag is tested again after every wake-up, since a condition wait may return without a
    // signal, or another thread may have taken the signal first.
    while (event->signalled == 0) {
      if (pthread_cond_wait(&event->cond, &event->mutex) != 0) {
        result = 1;
        break;
      }
    }
  } else {
    // A finite timeout only polls the event.
    result = 1;
  }
  // Still under the mutex, so no second waiter can see the same signal. After an unsuccessful poll
  // the flag is already 0.
  event->signalled = 0;
  if (pthread_mutex_unlock(&event->mutex) != 0) result = 1;
  return result;
}

// No thread may be waiting on the event or using it at this point, since its condition variable,
// mutex and memory all go.
ZUL_CAPI MRESULT MEventDestroy(MHandle hEvent) {
  if (hEvent == nullptr) return kNullHandle;
  auto* event = static_cast<Event*>(hEvent);
  pthread_cond_destroy(&event->cond);
  pthread_mutex_destroy(&event->mutex);
  MMemFree(nullptr, event);
  return 0;
}

ILock::ILock() {}

Mutex::Mutex() {
  if (pthread_mutex_init(&m_mutex, nullptr) != 0) {
    zul::LogInfo("pthread_mutex_init failed");
    pthread_mutex_destroy(&m_mutex);
  }
}

Mutex::~Mutex() { pthread_mutex_destroy(&m_mutex); }

void Mutex::Lock() {
  // Lock returns nothing, so the log entry is the only sign of a failure.
  if (pthread_mutex_lock(&m_mutex) != 0) zul::LogInfo("pthread_mutex_lock failed");
}

void Mutex::Unlock() {
  if (pthread_mutex_unlock(&m_mutex) != 0) zul::LogInfo("pthread_mutex_unlock failed");
}
