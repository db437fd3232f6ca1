// Whole-file utilities: size, existence, delete, rename, move and copy.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>

#include "platform/stream_internal.h"
#include "zul/zul_file.h"

namespace {

constexpr size_t kFileCopyChunk = 1024;

// Compares device and inode instead of path text, so a hard link, a symbolic link or another
// spelling of the same path still matches. A destination that does not exist yet makes stat fail
// and counts as different.
bool SameFile(FILE* source, const char* other_path) {
  struct stat a;
  struct stat b;
  if (fstat(fileno(source), &a) != 0 || stat(other_path, &b) != 0) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

ZUL_CAPI MLong MStreamFileGetSizeS(const MChar* szFileName) {
  const MInt64 size = MStreamFileGetSize64S(szFileName);
  // A file of 3000000000 bytes does not fit 32 bits and gives -1, the same answer as a missing
  // file.
  if (size < 0 || size > INT32_MAX) return -1;
  return static_cast<MLong>(size);
}

ZUL_CAPI MInt64 MStreamFileGetSize64S(const MChar* szFileName) {
  if (szFileName == nullptr) return -1;
  struct stat st;
  if (stat(szFileName, &st) != 0) return -1;
  return static_cast<MInt64>(st.st_size);
}

ZUL_CAPI MInt64 MStreamFileGetSize64W(const MWChar* wszFileName) {
  char path[zul::kNarrowPathSize];
  if (!zul::NarrowPath(wszFileName, path)) return -1;
  return MStreamFileGetSize64S(path);
}

ZUL_CAPI MBool MStreamFileExistsS(const MChar* szFileName) {
  // Existence means that the file can be opened for reading: one without read permission, or a
  // failed allocation of the stream record, also gives 0.
  HMSTREAM s = MStreamOpenFromFileS(szFileName, STREAM_MODE_READ);
  if (s == nullptr) return 0;
  MStreamClose(s);
  return 1;
}

ZUL_CAPI MBool MStreamFileExistsW(const MWChar* wszFileName) {
  char path[zul::kNarrowPathSize];
  if (!zul::NarrowPath(wszFileName, path)) return 0;
  return MStreamFileExistsS(path);
}

ZUL_CAPI MBool MStreamFileDeleteS(const MChar* szFileName) {
  if (szFileName == nullptr) return 0;
  return std::remove(szFileName) == 0 ? 1 : 0;
}

ZUL_CAPI MBool MStreamFileRenameS(const MChar* szOldName, const MChar* szNewName) {
  if (szOldName == nullptr || szNewName == nullptr) return 0;
  return std::rename(szOldName, szNewName) == 0 ? 1 : 0;
}

ZUL_CAPI MBool MStreamFileMoveS(const MChar* szDstName, const MChar* szSrcName) {
  // The destination comes first here, as in the copy, but second in the rename. Being a plain
  // rename, the move fails across file systems.
  return MStreamFileRenameS(szSrcName, szDstName);
}

ZUL_CAPI MBool MStreamFileCopyS(const MChar* szDstName, const MChar* szSrcName) {
  if (szDstName == nullptr || szSrcName == nullptr) return 0;
  FILE* source = std::fopen(szSrcName, "rb");
  if (source == nullptr) return 0;
  // Opening the destination truncates it: never do that to the source.
  if (SameFile(source, szDstName)) {
    std::fclose(source);
    return 0;
  }
  FILE* destination = std::fopen(szDstName, "wb");
  if (destination == nullptr) {
    std::fclose(source);
    return 0;
  }
  unsigned char buffer[kFileCopyChunk];
  bool ok = true;
  for (;;) {
    const size_t got = std::fread(buffer, 1, sizeof(buffer), source);
    // A count of 0 means end of file or a read error, and only ferror tells them apart. An empty
    // source therefore produces an empty destination and success.
    if (got == 0) {
      ok = std::ferror(source) == 0;
      break;
    }
    if (std::fwrite(buffer, 1, got, destination) != got) {
      ok = false;
      break;
    }
  }
  std::fclose(source);
  // The last buffered bytes are written by fclose, so a full disk may show up only here. After a
  // failure the partial destination stays on disk.
  if (std::fclose(destination) != 0) ok = false;
  return ok ? 1 : 0;
}
