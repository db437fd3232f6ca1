// The QZTK maker block: its layout, the record's fields, finding the block
// through the file's tail, overwriting or appending it in place (a refusal
// or a stream that cannot grow leaves the bytes as they were), crafted
// tails and tables, allocation failures, and exiftool and djpeg reading a
// file that carries one.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/bounded_reader_internal.h"
#include "tests/metadata/memory_stream_support.h"
#include "tests/metadata/tool_support.h"
#include "tests/support/alloc_failure.h"
#include "zul/zul_metadata.h"

namespace {

using zultest::Bytes;
using zultest::Concat;
using zultest::Stream;

// Lets a test leave early on a failed ASSERT without leaking the record; unique_ptr does not run
// the deleter on a null pointer.
struct RecordDeleter {
  void operator()(QZTKInfo* info) const { MeDestoryQZTKInfo(info); }
};
using Record = std::unique_ptr<QZTKInfo, RecordDeleter>;

// Byte i is i * 13 + seed modulo 256, so seed 1 gives 1, 14, 27 and so on. Values repeat only
// after 256 bytes, and different seeds differ at each index, which exposes swapped or shifted
// fields.
Bytes Pattern(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 13 + seed);
  return b;
}

// Stores the low byte first, the order the block's integers use. Nothing checks the bounds: at + 4
// must not exceed the buffer's size.
void Put32(Bytes* b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*b)[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// An empty vector passes size 0, which leaves that field absent. The checks are EXPECT because
// ASSERT cannot be used in a function that returns a value.
Record NewRecord(const Bytes& f4097, const Bytes& f4098) {
  QZTKInfo* info = nullptr;
  EXPECT_EQ(MeCreateQZTKInfo(&info, nullptr, 0), 0);
  EXPECT_EQ(MeSetQZTKFieldData(info, 4097, f4097.data(), static_cast<MLong>(f4097.size())), 0);
  EXPECT_EQ(MeSetQZTKFieldData(info, 4098, f4098.data(), static_cast<MLong>(f4098.size())), 0);
  return Record(info);
}

// Copies the library's buffer into a vector and releases it here. The null and 0 starting values
// give an empty copy if the call fails without setting them.
Bytes Build(QZTKInfo* info) {
  MByte* block = nullptr;
  MLong size = 0;
  EXPECT_EQ(MeMakeQZTKData(info, &block, &size), 0);
  Bytes out(block, block + size);
  MeFreeExifData(block);
  return out;
}

// The temporary record lives until the end of the full expression, so the pointer stays valid
// throughout Build.
Bytes Block(const Bytes& f4097, const Bytes& f4098) { return Build(NewRecord(f4097, f4098).get()); }

// Asks twice: a null buffer yields the size, then a buffer of exactly that size receives the data.
// An absent field reports size 0 and comes back as an empty vector.
Bytes Field(QZTKInfo* info, MDWord id) {
  MDWord size = 0;
  EXPECT_EQ(MeGetQZTKFieldData(info, id, nullptr, &size), 0);
  Bytes out(size);
  MDWord given = size;
  EXPECT_EQ(MeGetQZTKFieldData(info, id, out.data(), &given), 0);
  return out;
}

// The tail a file carrying `block` at `distance` from its end closes with.
Bytes Tail(const Bytes& block, uint32_t distance) {
  // The block needs at least 16 bytes. The distance counts the 20 tail bytes too: a 50-byte block
  // directly before its tail has distance 70.
  Bytes tail(block.begin(), block.begin() + 16);
  tail.resize(20);
  Put32(&tail, 16, distance);
  return tail;
}

// The block stays empty unless the result is 0.
struct Found {
  MRESULT result;
  Bytes block;
};

Found ReadBlock(const Bytes& file) {
  Stream stream(file);
  // Null on entry asks for the search through the tail; a non-null pointer would read at the
  // stream's start instead.
  MByte* block = nullptr;
  MLong size = -1;
  Found out{MeReadQZTKFormStream(stream.handle, &block, &size), {}};
  if (out.result == 0) {
    out.block.assign(block, block + size);
  } else {
    EXPECT_EQ(block, nullptr);
  }
  MeFreeExifData(block);
  return out;
}

// Hands the result back unchecked, since tests expect refusals such as 2 and 4103 as well as 0.
MRESULT AddBlock(Stream& stream, const Bytes& block) {
  return MeAddedQZTKTOStream(stream.handle, block.data(), static_cast<MLong>(block.size()));
}

TEST(MakerBlock, Layout) {
  const Bytes block = Block(Pattern(10, 1), {7, 8, 9});
  // Header 16, two entries of 12, and 10 data bytes. The 3-byte field adds no data but still takes
  // up an entry.
  ASSERT_EQ(block.size(), 50u);
  const Bytes header = {'Q', 'Z', 'T', 'K', 16, 0, 1, 1, 2, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(Bytes(block.begin(), block.begin() + 16), header);
  // Id 0x1001 is 4097, then size 10 and offset 40. The offset counts from the block's start: 16 +
  // 2 * 12 = 40.
  const Bytes first = {0x01, 0x10, 0, 0, 10, 0, 0, 0, 40, 0, 0, 0};
  EXPECT_EQ(Bytes(block.begin() + 16, block.begin() + 28), first);
  EXPECT_EQ(Bytes(block.begin() + 28, block.begin() + 40), Bytes(12, 0));
  EXPECT_EQ(Bytes(block.begin() + 40, block.end()), Pattern(10, 1));

  // Parsed back: the 3-byte field was never stored.
  QZTKInfo* raw = nullptr;
  ASSERT_EQ(MeCreateQZTKInfo(&raw, block.data(), static_cast<MLong>(block.size())), 0);
  Record info(raw);
  EXPECT_EQ(Field(raw, 4097), Pattern(10, 1));
  EXPECT_EQ(Field(raw, 4098), Bytes());
  // Both fields stored, 4098 after 4097.
  const Bytes two = Block(Pattern(6, 2), Pattern(9, 3));
  // Reusing raw is fine because info already owns the first record.
  ASSERT_EQ(MeCreateQZTKInfo(&raw, two.data(), static_cast<MLong>(two.size())), 0);
  Record both(raw);
  EXPECT_EQ(Field(raw, 4097), Pattern(6, 2));
  EXPECT_EQ(Field(raw, 4098), Pattern(9, 3));
  // No field: the bare header with count 0.
  EXPECT_EQ(Block({}, {}), Concat({Bytes{'Q', 'Z', 'T', 'K', 16, 0, 1, 1}, Bytes(8, 0)}));
}

TEST(MakerBlock, FieldAccess) {
  Record info = NewRecord(Pattern(10, 1), Pattern(20, 2));
  // One byte short of the 10-byte field, so the call is refused with 2.
  MDWord size = 9;
  Bytes buffer(20);
  EXPECT_EQ(MeGetQZTKFieldData(info.get(), 4097, buffer.data(), &size), 2);
  size = 19;
  EXPECT_EQ(MeGetQZTKFieldData(info.get(), 4098, buffer.data(), &size), 2);
  // Both calls accept the unknown id 4099 with result 0; the size Build gives below shows that
  // nothing was stored for it.
  EXPECT_EQ(MeGetQZTKFieldData(info.get(), 4099, buffer.data(), &size), 0);
  EXPECT_EQ(MeSetQZTKFieldData(info.get(), 4099, buffer.data(), 20), 0);
  EXPECT_EQ(MeGetQZTKFieldData(nullptr, 4097, nullptr, &size), 2);
  EXPECT_EQ(MeSetQZTKFieldData(nullptr, 4097, buffer.data(), 3), 2);
  // Null data or size 0 removes a field.
  EXPECT_EQ(MeSetQZTKFieldData(info.get(), 4098, buffer.data(), 0), 0);
  EXPECT_EQ(info->p4098, nullptr);
  EXPECT_EQ(info->n4098, 0u);
  // A removed field leaves no entry, unlike the 3-byte field in Layout.
  EXPECT_EQ(Build(info.get()).size(), 16u + 12 + 10);
  EXPECT_EQ(MeMakeQZTKData(nullptr, nullptr, nullptr), 2);
  EXPECT_EQ(MeDestoryQZTKInfo(nullptr), 0);
}

TEST(MakerBlock, StoreAndFind) {
  const Bytes& jpeg = zultest::CleanJpeg();
  const Bytes fifty = Block(Pattern(10, 1), {7, 8, 9});
  Stream stream(jpeg);
  ASSERT_EQ(AddBlock(stream, fifty), 0);
  Bytes file = stream.Bytes();
  EXPECT_EQ(file, Concat({jpeg, fifty, Tail(fifty, 70)}));
  EXPECT_EQ(ReadBlock(file).block, fifty);

  // A 40-byte block over it: the file keeps its size, 10 zeros before the tail.
  const Bytes forty = Block(Pattern(12, 4), {});
  ASSERT_EQ(forty.size(), 40u);
  ASSERT_EQ(AddBlock(stream, forty), 0);
  file = stream.Bytes();
  // The distance stays 70: 40 block bytes, 10 zeros and the 20-byte tail fill the old 50 + 20
  // exactly, so the tail still leads to the block's start.
  EXPECT_EQ(file, Concat({jpeg, forty, Bytes(10, 0), Tail(forty, 70)}));
  EXPECT_EQ(ReadBlock(file).block, forty);
  // A longer one grows the file by what the old block and tail cannot hold.
  const Bytes longer = Block(Pattern(100, 5), Pattern(30, 6));
  ASSERT_EQ(AddBlock(stream, longer), 0);
  file = stream.Bytes();
  // The new block has 16 + 24 + 130 = 170 bytes, so the distance is 190 and the file grows by 190
  // - 70 = 120.
  EXPECT_EQ(file, Concat({jpeg, longer, Tail(longer, static_cast<uint32_t>(longer.size() + 20))}));
  EXPECT_EQ(ReadBlock(file).block, longer);
  // A given block pointer reads the block at the stream's start.
  Stream bare(longer);
  // Only supplies a non-null address; the call replaces the pointer with its own buffer, which is
  // the one freed below.
  MByte marker = 0;
  MByte* block = &marker;
  MLong size = 0;
  ASSERT_EQ(MeReadQZTKFormStream(bare.handle, &block, &size), 0);
  EXPECT_EQ(Bytes(block, block + size), longer);
  MeFreeExifData(block);
}

TEST(MakerBlock, CraftedTails) {
  const Bytes& jpeg = zultest::CleanJpeg();
  const Bytes block = Block(Pattern(10, 1), {});
  // The block is 16 + 12 + 10 = 38 bytes, so the right distance is 58.
  const uint32_t good = static_cast<uint32_t>(block.size() + 20);
  // Only the block's own header is altered. Its row builds the tail from the intact block, so the
  // search gets as far as the block before refusing it.
  Bytes bad_header = block;
  bad_header[4] = 17;
  Bytes wrapping = block;  // two entries whose sizes wrap 2^32 when added in 32 bits
  wrapping[8] = 2;
  Put32(&wrapping, 16, 4097);
  // 0xFFFFFFF0 + 0x20 is 0x100000010, which 32 bits would cut to a harmless-looking 0x10.
  Put32(&wrapping, 20, 0xFFFFFFF0u);
  Put32(&wrapping, 28, 4098);
  Put32(&wrapping, 32, 0x20);
  Bytes overlong = block;  // its one entry claims a byte more than lies before the tail
  // 16 + 12 + 11 = 39, against the 38 bytes available.
  Put32(&overlong, 20, 11);
  struct Row {
    const char* name;
    Bytes file;
    MRESULT result;
    zul::ReadCause cause;
  };
  const size_t with_block = jpeg.size() + block.size() + 20;
  // Distances 0 and 20 leave no room for a block, and 35 leaves 15 bytes, one less than a header.
  // In these rows 3 means no block was located, and 2 means one was located but is malformed; the
  // cause tells apart rows that share a result.
  const Row rows[] = {
      {"distance 0", Concat({jpeg, block, Tail(block, 0)}), 3, zul::ReadCause::kNotFound},
      {"distance 20", Concat({jpeg, block, Tail(block, 20)}), 3, zul::ReadCause::kNotFound},
      {"distance 35", Concat({jpeg, block, Tail(block, 35)}), 3, zul::ReadCause::kNotFound},
      {"distance file size", Concat({jpeg, block, Tail(block, static_cast<uint32_t>(with_block))}), 3,
       zul::ReadCause::kNotFound},
      {"tail not QZTK", Concat({jpeg, block, Tail(Bytes(16, 'q'), good)}), 3, zul::ReadCause::kNotFound},
      {"no tail", jpeg, 3, zul::ReadCause::kNotFound},
      {"20 bytes", Tail(block, 0), 3, zul::ReadCause::kNotFound},
      {"bad header at the start", Concat({jpeg, bad_header, Tail(block, good)}), 2, zul::ReadCause::kBadSignature},
      {"sizes wrapping 2^32", Concat({jpeg, wrapping, Tail(block, good)}), 2, zul::ReadCause::kLengthMismatch},
      {"block over the tail", Concat({jpeg, overlong, Tail(block, good)}), 2, zul::ReadCause::kLengthMismatch},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ReadBlock(row.file).result, row.result);
    EXPECT_EQ(zul::TestLastReadCause(), row.cause) << zul::CauseName(zul::TestLastReadCause());
  }
  // A tail over something that is not a block: the new block is appended.
  Stream stream(Concat({jpeg, bad_header, Tail(block, good)}));
  const Bytes before = stream.Bytes();
  ASSERT_EQ(AddBlock(stream, block), 0);
  // The old block and tail stay in the middle of the file; the new tail's distance covers only the
  // new block and itself.
  EXPECT_EQ(stream.Bytes(), Concat({before, block, Tail(block, good)}));
}

TEST(MakerBlock, CraftedTables) {
  // 16 + 24 + 10 + 8 = 58 bytes, with the first field's data at 40 and the second's at 50.
  const Bytes block = Block(Pattern(10, 1), Pattern(8, 2));
  Bytes past = block;  // the second entry's data leaves the block
  // 50 + 9 = 59, one byte past the end.
  Put32(&past, 28 + 4, 9);
  Bytes far = block;  // an offset that wraps
  // In 32 bits 0xFFFFFFFC + 10 wraps to 6, which would seem to lie inside the block.
  Put32(&far, 16 + 8, 0xFFFFFFFCu);
  Bytes table_outside = block;  // more entries than the block holds
  // 200 entries would need 16 + 200 * 12 = 2416 bytes.
  table_outside[8] = 200;
  Bytes other_version = block;
  other_version[7] = 2;
  struct Row {
    const char* name;
    Bytes block;
    MRESULT result;
    Bytes f4097, f4098;
  };
  // An entry that points outside loses only its own field, and the parse still returns 0. The bare
  // 16-byte header still counts 2 entries yet parses to an empty record, though storing it is
  // refused further down.
  const Row rows[] = {
      {"entry past the block", past, 0, Pattern(10, 1), {}},
      {"offset wraps", far, 0, {}, Pattern(8, 2)},
      {"table outside", table_outside, 2, {}, {}},
      {"version 01 02", other_version, 0, {}, {}},
      {"not QZTK", Concat({Bytes{'Q', 'Z', 'T', 'J'}, Bytes(block.begin() + 4, block.end())}), 2, {}, {}},
      {"16 bytes", Bytes(block.begin(), block.begin() + 16), 0, {}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QZTKInfo* raw = nullptr;
    EXPECT_EQ(MeCreateQZTKInfo(&raw, row.block.data(), static_cast<MLong>(row.block.size())), row.result);
    // A refused parse still hands back a record, so it has to be freed like a good one.
    ASSERT_NE(raw, nullptr);
    Record info(raw);
    EXPECT_EQ(Field(raw, 4097), row.f4097);
    EXPECT_EQ(Field(raw, 4098), row.f4098);
  }
  EXPECT_EQ(MeCreateQZTKInfo(nullptr, block.data(), 50), 2);

  // Blocks refused for storing, the file unchanged.
  const Bytes& jpeg = zultest::CleanJpeg();
  Bytes short_table = block;
  // Four entries would end at 16 + 48 = 64, beyond the 58 bytes.
  short_table[8] = 4;
  const Bytes refused[] = {Bytes(block.begin(), block.begin() + 16), table_outside, short_table,
                           Concat({Bytes{'q'}, Bytes(block.begin() + 1, block.end())})};
  for (const Bytes& b : refused) {
    Stream stream(jpeg);
    EXPECT_EQ(AddBlock(stream, b), 2);
    EXPECT_EQ(zul::TestLastReadCause(), zul::ReadCause::kBadArgument);
    EXPECT_EQ(stream.Bytes(), jpeg);
  }
}

// Both trailers claim the file's end: a maker block stored behind an
// extended-data trailer hides it, and a trailer is refused behind a maker
// block's tail.
TEST(MakerBlock, BesideTheExtendedTrailer) {
  ExtExifInfo* ext = nullptr;
  ASSERT_EQ(MeCreateExtExifInfo(&ext), 0);
  const Bytes data = Pattern(5, 9);
  ASSERT_EQ(MeSetExtExifFieldData(ext, ME_TAG_EXTENDED_DATA, data.data(), 5), 0);
  MByte* trailer = nullptr;
  MLong trailer_size = 0;
  ASSERT_EQ(MeMakeExtExifData(ext, &trailer, &trailer_size), 0);
  // The trailer is a buffer of its own that outlives ext; it is needed again for the second
  // attempt below.
  MeFreeExtExifInfo(ext);
  Stream stream(zultest::CleanJpeg());
  ASSERT_EQ(MeAddExtExifToJpegFile(stream.handle, trailer, trailer_size), 0);
  const Bytes block = Block(Pattern(10, 1), {});
  ASSERT_EQ(AddBlock(stream, block), 0);
  ExtExifInfo* found = nullptr;
  EXPECT_EQ(MeGetExtExifInfo(stream.handle, &found), 4102);
  EXPECT_EQ(found, nullptr);
  const Bytes before = stream.Bytes();
  EXPECT_EQ(MeAddExtExifToJpegFile(stream.handle, trailer, trailer_size), 4102);
  EXPECT_EQ(stream.Bytes(), before);
  EXPECT_EQ(ReadBlock(before).block, block);
  MeFreeExifData(trailer);
}

TEST(MakerBlock, StreamThatCannotGrow) {
  const Bytes block = Block(Pattern(10, 1), {});
  Bytes buffer = zultest::CleanJpeg();
  {
    // Works directly on the caller's buffer, and the inner scope ends the stream before the buffer
    // is compared.
    Stream fixed(&buffer);
    EXPECT_EQ(AddBlock(fixed, block), 4103);
  }
  EXPECT_EQ(buffer, zultest::CleanJpeg());
  // Over a larger old block the file keeps its size: no room needed.
  const Bytes old_block = Block(Pattern(60, 2), {});
  buffer = Concat({zultest::CleanJpeg(), old_block, Tail(old_block, static_cast<uint32_t>(old_block.size() + 20))});
  const Bytes before = buffer;
  {
    Stream fixed(&buffer);
    EXPECT_EQ(AddBlock(fixed, block), 0);
  }
  EXPECT_EQ(buffer.size(), before.size());
  EXPECT_EQ(ReadBlock(buffer).block, block);
}

TEST(MakerBlock, AllocationFailures) {
  const Bytes old_block = Block(Pattern(60, 2), Pattern(40, 3));
  const Bytes file = Concat({zultest::CleanJpeg(), old_block, Tail(old_block, static_cast<uint32_t>(old_block.size() + 20))});
  const Bytes block = Block(Pattern(10, 1), {});
  // Moves the failure one allocation further on each pass and stops at the first pass that reports
  // none.
  for (long k = 0;; ++k) {
    SCOPED_TRACE(k);
    // Created outside the lambda, so that setting up the streams is not what fails.
    Stream read(file), edit(file);
    QZTKInfo* info = nullptr;
    MByte* found = nullptr;
    MByte* made = nullptr;
    MLong found_size = 0, made_size = 0;
    // -9 is neither 0 nor 4, so a call that never ran fails the check below.
    MRESULT results[4] = {-9, -9, -9, -9};
    const bool failed = zultest::RunWithAllocationFailure(k, [&] {
      results[0] = MeReadQZTKFormStream(read.handle, &found, &found_size);
      results[1] = MeCreateQZTKInfo(&info, old_block.data(), static_cast<MLong>(old_block.size()));
      // Without a record there is nothing to build from; 4, the out-of-memory result, stands in
      // for the call.
      results[2] = info != nullptr ? MeMakeQZTKData(info, &made, &made_size) : 4;
      results[3] = AddBlock(edit, block);
    });
    for (MRESULT r : results) EXPECT_TRUE(r == 0 || r == 4) << r;
    if (results[0] == 0) {
      EXPECT_EQ(Bytes(found, found + found_size), old_block);
    }
    // Also catches a parse that ran out of memory but left a partly filled record: building from
    // it would give a different block.
    if (results[2] == 0) {
      EXPECT_EQ(Bytes(made, made + made_size), old_block);
    }
    // A store that fails must not have written anything, even though it was replacing an existing
    // block.
    if (results[3] != 0) {
      EXPECT_EQ(edit.Bytes(), file);
    }
    // After a failed pass some of these pointers can be null, so the release functions have to
    // accept that.
    MeFreeExifData(found);
    MeFreeExifData(made);
    MeDestoryQZTKInfo(info);
    if (!failed) break;
  }
}

TEST(MakerBlock, ReferencesReadTheFile) {
  Stream stream(zultest::CleanJpeg());
  ASSERT_EQ(AddBlock(stream, Block(Pattern(3000, 1), Pattern(500, 2))), 0);
  const Bytes file = stream.Bytes();
  const zultest::ToolRun validate = zultest::RunOnFile("exiftool -validate -warning -a %f", file, "qztk.jpg");
  EXPECT_EQ(validate.status, 0) << "exiftool (libimage-exiftool-perl) is needed: " << validate.output;
  // The spacing matches exiftool's padded tag column, so the text must be kept exactly as it is.
  EXPECT_NE(validate.output.find("Validate                        : OK"), std::string::npos) << validate.output;
  EXPECT_EQ(validate.output.find("Warning"), std::string::npos) << validate.output;
  const zultest::ToolRun decode = zultest::RunOnFile("djpeg %f > /dev/null", file, "qztk.jpg");
  EXPECT_EQ(decode.status, 0) << "djpeg (libjpeg-turbo-progs) is needed: " << decode.output;
  EXPECT_EQ(decode.output, "");
}

}  // namespace
