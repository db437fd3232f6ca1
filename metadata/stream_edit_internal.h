// The one in-place edit of a read-write platform stream, under every
// metadata insertion: the bytes [start, start + old_length) are replaced by
// the pieces given, which are at least as long. Everything that can fail
// before a byte of the file changes is done first (size checks, the copy
// buffer, growing the stream and checking its new size), so a stream that
// cannot grow is refused with 4103 and left as it was. A growable memory
// stream makes the room by splitting one of its blocks, which succeeds whole
// or changes nothing. Other streams are lengthened at the end and the bytes
// behind the range moved towards it, from the end backwards through the
// copy buffer. Then the pieces are written and the stream is flushed. The
// move is not atomic: a failure after it began leaves the stream partly
// rewritten.
#ifndef ZUL_METADATA_STREAM_EDIT_INTERNAL_H
#define ZUL_METADATA_STREAM_EDIT_INTERNAL_H

#include <cstdint>

#include "zul/zul_stream.h"
#include "zul/zul_types.h"

namespace zul::meta {

// Bytes to write: `size` bytes at `data`, `size` fill bytes FF when `data`
// is null, or, with `keep`, the next `size` bytes of the stream as they are.
struct Piece {
  const uint8_t* data;
  uint64_t size;
  bool keep = false;
};

// 0; 3 a range outside the stream or pieces shorter than it; 4 no copy
// buffer, or no memory for the room in a growable memory stream; 4101 seek, 4102 read, 4103 write or flush failure (also a stream
// that does not grow).
MRESULT ReplaceInStream(HMSTREAM stream, uint64_t start, uint64_t old_length, const Piece* pieces, int count);

}  // namespace zul::meta

#endif  // ZUL_METADATA_STREAM_EDIT_INTERNAL_H
