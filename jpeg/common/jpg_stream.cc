// Stream adapters of the JPEG codec: every byte the codec reads or writes
// passes here, either to the caller's I/O callback or to the platform
// streams.
#include "zul/jpg_common.h"
#include "zul/zul_stream.h"

namespace {

// A stream may report more than was asked or a negative count; the codec
// only ever sees a count in [0, requested] (negative means end of data).
MLong ClampCount(MLong result, MLong requested) {
  if (result < 0) return 0;
  return result > requested ? requested : result;
}

MLong CallStream(JpgFnStreamIO fn, MDWord op, MHandle stream, intptr_t a0, intptr_t a1) {
  VOG_JpgStreamIOArgs args = {a0, a1};
  return fn(op, stream, &args);
}

}  // namespace

ZUL_CAPI MLong JpgStreamRead(MHandle hStream, MVoid* pDst, MLong lCount, JpgFnStreamIO fnStreamIO) {
  if (!hStream || lCount <= 0) return 0;
  const MLong got = fnStreamIO
      ? CallStream(fnStreamIO, JPG_STREAM_OP_READ, hStream, reinterpret_cast<intptr_t>(pDst), lCount)
      : MStreamRead(static_cast<HMSTREAM>(hStream), pDst, lCount);
  return ClampCount(got, lCount);
}

ZUL_CAPI MLong JpgStreamWrite(MHandle hStream, const MVoid* pSrc, MLong lCount, JpgFnStreamIO fnStreamIO) {
  if (!hStream || lCount <= 0) return 0;
  const MLong put = fnStreamIO
      ? CallStream(fnStreamIO, JPG_STREAM_OP_WRITE, hStream, reinterpret_cast<intptr_t>(pSrc), lCount)
      : MStreamWrite(static_cast<HMSTREAM>(hStream), pSrc, lCount);
  return ClampCount(put, lCount);
}

ZUL_CAPI MLong JpgStreamSeek(MHandle hStream, MShort sOrigin, MLong lOffset, JpgFnStreamIO fnStreamIO) {
  if (!hStream) return 0;
  if (fnStreamIO)
    return CallStream(fnStreamIO, JPG_STREAM_OP_SEEK, hStream, static_cast<MWord>(sOrigin), lOffset);
  return MStreamSeek(static_cast<HMSTREAM>(hStream), sOrigin, lOffset);
}

ZUL_CAPI MLong JpgStreamTell(MHandle hStream, JpgFnStreamIO fnStreamIO) {
  if (!hStream) return 0;
  if (fnStreamIO) return CallStream(fnStreamIO, JPG_STREAM_OP_TELL, hStream, 0, 0);
  return MStreamTell(static_cast<HMSTREAM>(hStream));
}

ZUL_CAPI MLong JpgStreamFlush(MHandle hStream, JpgFnStreamIO fnStreamIO) {
  if (!hStream) return 0;
  if (fnStreamIO) return CallStream(fnStreamIO, JPG_STREAM_OP_FLUSH, hStream, 0, 0);
  return MStreamFlush(static_cast<HMSTREAM>(hStream));
}
