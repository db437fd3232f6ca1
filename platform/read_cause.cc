// Names of the bounded reader's refusal causes and the per-thread note of
// the last cause a parser mapped to a result code.
#include "platform/bounded_reader_internal.h"

namespace zul {
namespace {

// Held per thread, so parsers running in parallel do not overwrite each other's note. A thread
// that has noted nothing yet reads kOk.
thread_local ReadCause t_last_cause = ReadCause::kOk;

}  // namespace

const char* CauseName(ReadCause cause) {
  // There is no default case, so a compiler that warns about unhandled enumerators can point out a
  // cause added without a name. Values outside the enumeration fall through to "?". The names are
  // string literals, which the caller must not free.
  switch (cause) {
    case ReadCause::kOk: return "Ok";
    case ReadCause::kLengthBelowTwo: return "LengthBelowTwo";
    case ReadCause::kPastBound: return "PastBound";
    case ReadCause::kBytesLeftOver: return "BytesLeftOver";
    case ReadCause::kOffsetOutside: return "OffsetOutside";
    case ReadCause::kShortRead: return "ShortRead";
    case ReadCause::kTruncated: return "Truncated";
    case ReadCause::kSeekFailed: return "SeekFailed";
    case ReadCause::kNotJpeg: return "NotJpeg";
    case ReadCause::kNoMarker: return "NoMarker";
    case ReadCause::kBadSignature: return "BadSignature";
    case ReadCause::kDirectoryLoop: return "DirectoryLoop";
    case ReadCause::kValueTooLarge: return "ValueTooLarge";
    case ReadCause::kNotFound: return "NotFound";
    case ReadCause::kEmptyValue: return "EmptyValue";
    case ReadCause::kBadArgument: return "BadArgument";
    case ReadCause::kNoMemory: return "NoMemory";
    case ReadCause::kBadValue: return "BadValue";
    case ReadCause::kLengthMismatch: return "LengthMismatch";
    case ReadCause::kOutOfOrder: return "OutOfOrder";
    case ReadCause::kRepeated: return "Repeated";
    case ReadCause::kFrameChanged: return "FrameChanged";
    case ReadCause::kTooLittleData: return "TooLittleData";
  }
  return "?";
}

// Keeps a single value: each note replaces the one before it.
void NoteReadCause(ReadCause cause) { t_last_cause = cause; }

// Reading does not clear the note, so a cause from an earlier parse stays visible until the next
// note on this thread.
ReadCause TestLastReadCause() { return t_last_cause; }

}  // namespace zul
