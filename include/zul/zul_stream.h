/* One byte-stream interface over three kinds of stream: buffered files,
 * 64-bit file descriptors and memory (a caller's buffer or a growable chain
 * of blocks). Counts and positions are signed 32-bit unless the function name
 * ends in 64. Handles of the 64-bit open functions are used only with the
 * operations ending in 64; MStreamClose64 also closes a memory stream. */
#ifndef ZUL_STREAM_H
#define ZUL_STREAM_H

#include "zul/zul_export.h"
#include "zul/zul_types.h"

typedef MVoid* HMSTREAM;

/* Open modes. */
#define STREAM_MODE_READ 1
#define STREAM_MODE_WRITE 2
#define STREAM_MODE_APPEND 3
#define STREAM_MODE_READ_UPDATE 4
#define STREAM_MODE_WRITE_UPDATE 5
#define STREAM_MODE_APPEND_UPDATE 6

/* Seek origins: note that the end is 1 and the current position 2. */
#define STREAM_SEEK_BEGIN 0
#define STREAM_SEEK_END 1
#define STREAM_SEEK_CUR 2

ZUL_BEGIN_C

/* Buffered files (mode 1 to 6; any other value opens for reading). Wide paths
 * are UTF-16 and are narrowed to their first 255 units. */
ZUL_API HMSTREAM MStreamOpenFromFileS(const MChar* szFileName, MWord wMode);
ZUL_API HMSTREAM MStreamOpenFromFileW(const MWChar* wszFileName, MWord wMode);
ZUL_API HMSTREAM MStreamFileCreateS(const MChar* szFileName);
ZUL_API HMSTREAM MStreamFileCreateW(const MWChar* wszFileName);

/* Memory stream. A non-null buffer is used in place (never copied, grown or
 * freed) and the stream's size starts at lSize. A null buffer opens a
 * growable stream whose first block holds lSize bytes (capped at 16384; 0
 * gives 16384) and whose size starts at 0. A negative size gives null. */
ZUL_API HMSTREAM MStreamOpenFromMemoryBlock(MVoid* pBuffer, MLong lSize);

ZUL_API MLong MStreamRead(HMSTREAM hStream, MVoid* pBuf, MLong lSize);
ZUL_API MLong MStreamWrite(HMSTREAM hStream, const MVoid* pBuf, MLong lSize);
/* 0 on success. Memory streams clamp the target to [0, size] and return 1
 * for an unknown origin. */
ZUL_API MLong MStreamSeek(HMSTREAM hStream, MShort sOrigin, MLong lOffset);
ZUL_API MLong MStreamTell(HMSTREAM hStream);
ZUL_API MLong MStreamGetSize(HMSTREAM hStream);
ZUL_API MBool MStreamFlush(HMSTREAM hStream);
ZUL_API MBool MStreamClose(HMSTREAM hStream);
/* Memory streams only: shrinks the size to min(size, lSize), never below 0,
 * and returns it; -1 for other streams. */
ZUL_API MLong MStreamSetSize(HMSTREAM hStream, MLong lSize);
/* Copies up to lSize bytes from the source's position to the destination's;
 * stops at the source's end or at a short write. Result: bytes written. */
ZUL_API MLong MStreamCopy(HMSTREAM hSrc, HMSTREAM hDst, MLong lSize);

/* 64-bit file descriptor streams. */
ZUL_API HMSTREAM MStreamOpenFromFile64S(const MChar* szFileName, MWord wMode);
ZUL_API HMSTREAM MStreamOpenFromFile64W(const MWChar* wszFileName, MWord wMode);
ZUL_API MLong MStreamRead64(HMSTREAM hStream, MVoid* pBuf, MLong lSize);
ZUL_API MLong MStreamWrite64(HMSTREAM hStream, const MVoid* pBuf, MLong lSize);
ZUL_API MLong MStreamSeek64(HMSTREAM hStream, MShort sOrigin, MInt64 llOffset);
ZUL_API MInt64 MStreamTell64(HMSTREAM hStream);
ZUL_API MInt64 MStreamGetSize64(HMSTREAM hStream);
ZUL_API MBool MStreamClose64(HMSTREAM hStream);

/* Memory-stream operations behind the dispatching functions above. */
ZUL_API MLong VXStreamMemRead(HMSTREAM hStream, MVoid* pBuf, MLong lSize);
ZUL_API MLong VXStreamMemWrite(HMSTREAM hStream, const MVoid* pBuf, MLong lSize);
ZUL_API MLong VXStreamMemSeek(HMSTREAM hStream, MShort sOrigin, MLong lOffset);
ZUL_API MLong VXStreamMemTell(HMSTREAM hStream);
ZUL_API MLong VXStreamMemGetSize(HMSTREAM hStream);
ZUL_API MBool VXStreamMemClose(HMSTREAM hStream);

ZUL_END_C

#endif /* ZUL_STREAM_H */
