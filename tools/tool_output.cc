/*
 * Writes a tool's output so that a failure does not leave a half-written regular file under the
 * final name, and turns result codes into text. WriteOutput picks the route: a regular or new file
 * is built as a temporary beside the target and renamed over it, while anything else is opened and
 * written directly. An optional edit runs on the temporary or on a memory copy before the target
 * is touched.
 */
#include "tools/tool_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

namespace zultool {

namespace {

bool WriteFully(int fd, const uint8_t* data, size_t size) {
  // write may take only part of the data, so the loop goes on from where it stopped. A call
  // interrupted by a signal is simply repeated.
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// "a/b.jpg" gives "a", "b.jpg" gives "." and "/b.jpg" gives "/".
std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Mode for the new OUT: an existing file's own, else what a plain create
// would give (rw for everyone less the creation mask).
mode_t OutputMode(const std::string& out) {
  struct stat st;
  if (::stat(out.c_str(), &st) == 0) return st.st_mode & 07777;
  // umask can be read only by setting it, so it is put back at once. A mask of 022 gives mode
  // 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// Runs `edit` on the file at `path` through a buffered file stream; the
// flush and the close are checked.
MLong EditFile(const std::string& path, const OutputEdit& edit) {
  HMSTREAM stream = MStreamOpenFromFileS(path.c_str(), STREAM_MODE_READ_UPDATE);
  if (stream == nullptr) return kOutputWriteFailed;
  MLong code = edit(stream);
  const bool flushed = MStreamFlush(stream) == 1;
  const bool closed = MStreamClose(stream) == 1;
  // Buffered data may fail to reach the file only at the flush or close, so both count as write
  // failures. A failure code from the edit itself takes precedence.
  if (code == 0 && (!flushed || !closed)) code = kOutputWriteFailed;
  return code;
}

// Applies `edit` to a memory copy of the bytes and returns the result.
MLong EditInMemory(const uint8_t* data, size_t size, const OutputEdit& edit, std::vector<uint8_t>* result) {
  if (size > INT32_MAX) return kOutputWriteFailed;
  HMSTREAM stream = MStreamOpenFromMemoryBlock(nullptr, 0);
  if (stream == nullptr) return 4;
  MLong code = MStreamWrite(stream, data, static_cast<MLong>(size)) == static_cast<MLong>(size) ? 0 : 4;
  if (code == 0) code = edit(stream);
  if (code == 0) {
    // The edit may have changed the length, so the size is asked of the stream again.
    result->resize(static_cast<size_t>(MStreamGetSize(stream)));
    MStreamSeek(stream, STREAM_SEEK_BEGIN, 0);
    const MLong want = static_cast<MLong>(result->size());
    if (MStreamRead(stream, result->data(), want) != want) code = 4102;
  }
  MStreamClose(stream);
  return code;
}

// Writes into the existing node, such as /dev/null, because a rename would replace the node itself
// with a regular file. The edit is finished in memory before the target is opened.
OutputResult WriteDevice(const std::string& out, const uint8_t* data, size_t size, const OutputEdit& edit) {
  std::vector<uint8_t> edited;
  if (edit) {
    const MLong code = EditInMemory(data, size, edit, &edited);
    if (code != 0) return {code, 0};
    data = edited.data();
    size = edited.size();
  }
  const int fd = ::open(out.c_str(), O_WRONLY);
  if (fd < 0) return {kOutputWriteFailed, 0};
  const bool written = WriteFully(fd, data, size);
  const bool closed = ::close(fd) == 0;
  if (!written || !closed) return {kOutputWriteFailed, 0};
  return {0, static_cast<int64_t>(size)};
}

OutputResult WriteThroughTemporary(const std::string& out, const uint8_t* data, size_t size,
                                   const OutputEdit& edit) {
  // The temporary shares OUT's directory, since rename cannot cross file systems. "a/b.jpg"
  // becomes "a/.b.jpg.XXXXXX", whose X's mkstemp replaces in place.
  std::string temp = DirectoryOf(out) + "/." + BaseOf(out) + ".XXXXXX";
  const mode_t mode = OutputMode(out);
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return {kOutputWriteFailed, 0};
  MLong code = WriteFully(fd, data, size) ? 0 : kOutputWriteFailed;
  if (code == 0 && edit) code = EditFile(temp, edit);
  struct stat st;
  // mkstemp creates the file for its owner alone, so the intended mode is set here. The fsync
  // comes before the rename so that OUT's name does not point to data not yet stored, and fstat
  // takes the size after the edit.
  if (code == 0 && (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0 || ::fstat(fd, &st) != 0)) {
    code = kOutputWriteFailed;
  }
  if (::close(fd) != 0 && code == 0) code = kOutputWriteFailed;
  if (code == 0 && ::rename(temp.c_str(), out.c_str()) != 0) code = kOutputWriteFailed;
  if (code != 0) {
    ::unlink(temp.c_str());
    return {code, 0};
  }
  return {0, static_cast<int64_t>(st.st_size)};
}

}  // namespace

OutputResult WriteOutput(const std::string& out, const uint8_t* data, size_t size, const OutputEdit& edit) {
  struct stat st;
  if (::stat(out.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return WriteDevice(out, data, size, edit);
  return WriteThroughTemporary(out, data, size, edit);
}

const char* ResultName(MLong code) {
  static const struct {
    MDWord code;
    const char* name;
  } kNames[] = {
      {0, "ok"},
      {1, "failed"},
      {2, "invalid argument"},
      {3, "unsupported input"},
      {4, "out of memory"},
      {5, "no EXIF record"},
      {12, "empty"},
      {4101, "seek failed"},
      {4102, "read failed"},
      {4103, "write failed"},
      {4104, "cannot open file"},
      {0x8001, "invalid parameter"},
      {0x8002, "out of memory"},
      {0x8008, "unsupported"},
      {0x8010, "bad data"},
      {0x8040, "no index"},
      {0x8FFF, "aborted"},
      {0x80008, "field absent"},
      {0xFFFFFFFFu, "not a JPEG or no EXIF segment"},
  };
  // Compared as unsigned, so a code of -1 finds the 0xFFFFFFFF entry.
  const auto value = static_cast<MDWord>(code);
  for (const auto& entry : kNames)
    if (entry.code == value) return entry.name;
  return "unknown";
}

void PrintResult(MLong code, FILE* out) {
  const auto value = static_cast<unsigned long>(static_cast<MDWord>(code));
  if (code == 0) {
    std::fprintf(out, "result 0x0\n");
  } else {
    std::fprintf(out, "result 0x%lx (%s)\n", value, ResultName(code));
  }
}

}  // namespace zultool
