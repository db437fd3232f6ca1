/* Whole-file utilities. Paths are narrow unless the name ends in W (UTF-16,
 * narrowed to their first 255 units). Boolean results are 1 or 0. */
#ifndef ZUL_FILE_H
#define ZUL_FILE_H

#include "zul/zul_export.h"
#include "zul/zul_types.h"

ZUL_BEGIN_C

/* -1 when the file cannot be examined or its size does not fit 32 bits. */
ZUL_API MLong MStreamFileGetSizeS(const MChar* szFileName);
ZUL_API MInt64 MStreamFileGetSize64S(const MChar* szFileName);
ZUL_API MInt64 MStreamFileGetSize64W(const MWChar* wszFileName);
/* 1 when the file can be opened for reading. */
ZUL_API MBool MStreamFileExistsS(const MChar* szFileName);
ZUL_API MBool MStreamFileExistsW(const MWChar* wszFileName);
ZUL_API MBool MStreamFileDeleteS(const MChar* szFileName);
ZUL_API MBool MStreamFileRenameS(const MChar* szOldName, const MChar* szNewName);
/* The destination comes first in Move and Copy. */
ZUL_API MBool MStreamFileMoveS(const MChar* szDstName, const MChar* szSrcName);
/* 1 only when the whole source was copied and the destination closed
 * cleanly; a file is never copied onto itself. */
ZUL_API MBool MStreamFileCopyS(const MChar* szDstName, const MChar* szSrcName);

ZUL_END_C

#endif /* ZUL_FILE_H */
