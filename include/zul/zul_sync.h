/* Thread primitives over POSIX threads: mutex handles, auto-reset event
 * handles, and the lock interface ILock with its Mutex implementation. */
#ifndef ZUL_SYNC_H
#define ZUL_SYNC_H

#include "zul/zul_export.h"
#include "zul/zul_types.h"

#ifdef __cplusplus
#include <pthread.h>
#endif

/* Timeout of MEventWait that waits without limit; any other value only
 * polls the event. */
#define MEVENT_WAIT_INFINITE (-1)

ZUL_BEGIN_C

/* Results: 0 on success, 2 for a null handle (MMutexDestroy gives 0). */
ZUL_API MHandle MMutexCreate(void);
ZUL_API MRESULT MMutexLock(MHandle hMutex);
ZUL_API MRESULT MMutexUnlock(MHandle hMutex);
ZUL_API MRESULT MMutexDestroy(MHandle hMutex);

ZUL_API MHandle MEventCreate(void);
/* Sets the event and wakes one waiter; 1 when the wake-up failed. */
ZUL_API MRESULT MEventSignal(MHandle hEvent);
ZUL_API MRESULT MEventReset(MHandle hEvent);
/* 0 when the event was set (it is cleared again), 1 when it was not or the
 * lock failed. */
ZUL_API MRESULT MEventWait(MHandle hEvent, MLong lTimeout);
ZUL_API MRESULT MEventDestroy(MHandle hEvent);

ZUL_END_C

#ifdef __cplusplus
class ZUL_API ILock {
 public:
  virtual void Lock() = 0;
  virtual void Unlock() = 0;

 protected:
  /* Out of line so the interface's vtable and type information are emitted
   * and exported from the library. */
  ILock();
};

class ZUL_API Mutex : public ILock {
 public:
  Mutex();
  ~Mutex();
  void Lock() override;
  void Unlock() override;

 private:
  Mutex(const Mutex&);
  Mutex& operator=(const Mutex&);
  pthread_mutex_t m_mutex;
};
#endif

#endif /* ZUL_SYNC_H */
