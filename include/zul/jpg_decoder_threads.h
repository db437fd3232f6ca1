/* Opt-in decoding of one JPEG image on several cores. The decoder starts
 * no threads unless asked here.
 *
 * After vogJpgDecoderSetThreads(handle, n) with n > 1, a
 * vogJpgDecoderScanlines call that decodes a whole sequential single-scan
 * image from its first row, with no progress callback set, runs on up to n
 * threads that the call creates and joins before it returns:
 *   - with restart markers, when the data holds exactly one marker per
 *     interval in their order, each thread decodes a run of intervals;
 *   - without them, when a complete random-access index is at hand, each
 *     thread starts at an index entry; a run counts only when the one
 *     before it ended exactly at that entry's bit position with its DC
 *     predictors, and the rest is decoded on one thread otherwise.
 * Every other call decodes on the calling thread. The planes, the result
 * code and the decoder's state afterwards are those of the one-thread
 * decode. The threaded decode reads the image's entropy-coded data into
 * one block of the decoder's allocator for the call (the size of the data
 * from the first scan to the end of the stream); a stream that cannot tell
 * its size, or an allocation that fails, leaves the call on one thread.
 *
 * Threads, as before, never share one handle: the handle is used by one
 * caller at a time. */
#ifndef ZUL_JPG_DECODER_THREADS_H
#define ZUL_JPG_DECODER_THREADS_H

#include "zul/jpg_decoder.h"

ZUL_BEGIN_C

/* Largest thread count vogJpgDecoderSetThreads accepts. */
#define VOG_JPG_DECODER_MAX_THREADS 32

/* Sets how many threads whole-image decodes of this decoder may use: 0 or
 * 1 = the calling thread only (the default), up to
 * VOG_JPG_DECODER_MAX_THREADS. Returns VOG_JPG_ERR_PARAM for a null handle
 * or a larger count (the setting is kept), else VOG_JPG_OK. */
ZUL_API MDWord vogJpgDecoderSetThreads(VOG_JPGDECODER hDecoder, MDWord dwThreads);

ZUL_END_C

#endif /* ZUL_JPG_DECODER_THREADS_H */
