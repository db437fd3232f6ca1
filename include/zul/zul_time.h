/* Millisecond time stamp from the wall clock; use the difference of two
 * stamps (unsigned, wraps every 2^32 ms) as an elapsed time. */
#ifndef ZUL_TIME_H
#define ZUL_TIME_H

#include "zul/zul_export.h"
#include "zul/zul_types.h"

ZUL_BEGIN_C
ZUL_API MDWord MGetCurTimeStamp(void);
ZUL_END_C

#endif /* ZUL_TIME_H */
