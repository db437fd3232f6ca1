/* Memory services: system heap or a static pool selected by a memory-manager
 * handle, plain memory utilities, and the "huge memory" set (always the
 * system heap). Sizes are unsigned 32-bit on every build. */
#ifndef ZUL_MEM_H
#define ZUL_MEM_H

#include "zul/zul_export.h"
#include "zul/zul_types.h"

ZUL_BEGIN_C

/* A null manager handle selects the system heap; any other value must be a
 * pool made by MMemMgrCreate. Memory is not cleared. */
ZUL_API MVoid* MMemAlloc(MHandle hMemMgr, MDWord dwSize);
ZUL_API MVoid MMemFree(MHandle hMemMgr, MVoid* pMem);
/* Always the system heap: pool blocks are resized with MMemReallocStatic. */
ZUL_API MVoid* MMemRealloc(MHandle hMemMgr, MVoid* pMem, MDWord dwSize);

ZUL_API MVoid* MMemCpy(MVoid* pDst, const MVoid* pSrc, MDWord dwSize);
ZUL_API MVoid* MMemMove(MVoid* pDst, const MVoid* pSrc, MDWord dwSize);
ZUL_API MVoid* MMemSet(MVoid* pDst, MByte byVal, MDWord dwSize);
ZUL_API MLong MMemCmp(const MVoid* pBuf1, const MVoid* pBuf2, MDWord dwSize);

/* The context argument is ignored: these always use the system heap. */
ZUL_API MVoid* MHugeMemAlloc(MHandle hContext, MDWord dwSize);
ZUL_API MVoid MHugeMemFree(MHandle hContext, MVoid* pMem);
ZUL_API MVoid* MHugeMemReAlloc(MHandle hContext, MVoid* pMem, MDWord dwSize);
ZUL_API MVoid* MHugeMemLock(MHandle hContext, MVoid* pMem);
ZUL_API MVoid MHugeMemUnlock(MHandle hContext, MVoid* pMem);

/* Static pool over a caller-owned block. The pool's bookkeeping lives inside
 * the block; the pool never touches the system heap and has no lock (one
 * thread at a time). MMemMgrCreate returns null for a null address or a block
 * too small for the pool header and one byte. */
ZUL_API MHandle MMemMgrCreate(MVoid* pMem, MDWord dwMemSize);
ZUL_API MVoid MMemMgrDestroy(MHandle hMemMgr);
ZUL_API MVoid* MMemAllocStatic(MHandle hMemMgr, MDWord dwSize);
/* Pointers that are not live blocks of the pool are ignored. */
ZUL_API MVoid MMemFreeStatic(MHandle hMemMgr, MVoid* pMem);
ZUL_API MVoid* MMemReallocStatic(MHandle hMemMgr, MVoid* pMem, MDWord dwSize);

ZUL_END_C

#endif /* ZUL_MEM_H */
