/* The public metadata header is plain C: this file only has to compile. */
#include "zul/zul_metadata.h"

typedef MRESULT (*ReadInfoFn)(HMSTREAM, ExifInfo**, MLong);
const ReadInfoFn zul_metadata_header_is_c = 0;
