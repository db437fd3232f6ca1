/* Metadata library: buffered byte stream. */
#ifndef ZUL_METADATA_H
#define ZUL_METADATA_H

#include "zul/zul_export.h"
#include "zul/zul_stream.h"
#include "zul/zul_types.h"

ZUL_BEGIN_C

/* Buffered byte stream over a platform stream (not owned, never closed here),
 * opened for reading (mode 1) or writing (mode 2). Small reads and writes are
 * served from one buffer allocated with the handle through hMemMgr; when that
 * allocation fails the handle passes every call to the platform stream.
 * MdBSInit: 0, 2 bad argument, 4 no memory. */
ZUL_API MRESULT MdBSInit(HMSTREAM hStream, MLong lMode, MHandle hMemMgr, MLong lBufSize, MHandle* phBS);
/* Writes pending bytes and frees the handle: 0, or 4103 when the platform
 * stream took none of them (the handle is freed all the same). */
ZUL_API MRESULT MdBSUninit(MHandle hBS);
ZUL_API MLong MdBSRead(MHandle hBS, MVoid* pBuf, MLong lSize);
ZUL_API MLong MdBSReadBuf(MHandle hBS, MVoid* pBuf, MLong lSize);
/* 1 when lSize bytes fit the buffer (whether or not the data ran out). */
ZUL_API MLong MdBSPreRead(MHandle hBS, MLong lSize);
/* Pass-through: the platform stream's count; buffered write: 1 or 0. */
ZUL_API MLong MdBSWrite(MHandle hBS, const MVoid* pBuf, MLong lSize);
ZUL_API MLong MdBSWriteBuf(MHandle hBS, const MVoid* pBuf, MLong lSize);
ZUL_API MLong MdBSSeek(MHandle hBS, MShort sOrigin, MLong lOffset);
ZUL_API MLong MdBSTell(MHandle hBS);
ZUL_API MLong MdBSGetSize(MHandle hBS);
ZUL_API MLong MdBSFlush(MHandle hBS);
/* Writes the pending bytes: 0 when the platform stream took at least one,
 * 1 when it took none. The pending bytes are dropped either way, so a
 * partial write loses its tail. */
ZUL_API MLong MdBuffToStream(MHandle hBS);
ZUL_API MLong MdNeedWriteToStream(MHandle hBS);

ZUL_END_C

#endif /* ZUL_METADATA_H */
