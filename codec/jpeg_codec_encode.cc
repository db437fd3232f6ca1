#include "zul/codec/jpeg_codec.h"

// Encoding is not served yet: every request fails.
MLong CJpegCodec::Encoding(ZUL_Picture*, ZUL_Bitmap*, int) { return 1; }
