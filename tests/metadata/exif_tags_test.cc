// The tag table against the field-access rules of the EXIF record: which
// tags are readable and writable, the size of every fixed field, unique
// numbers, and storage that fits each field; and the allocation countdown.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <utility>

#include "metadata/exif_tags_internal.h"
#include "metadata/meta_mem_internal.h"
#include "platform/mem_internal.h"

namespace zul::meta {
namespace {

// The fixed field tags and their sizes, as the field-access interface
// promises them (read-only ones included).
const std::map<uint32_t, int>& FixedSizes() {
  // Grouped by size: 8 bytes are one rational, 20 a date with its terminating zero, and 24 three
  // rationals. Tags of varying length don't belong here, as the size is compared exactly.
  static const std::map<uint32_t, int> sizes = {
      {1, 1}, {3, 1}, {5, 1}, {41728, 1}, {41729, 1},
      {256, 2}, {257, 2}, {274, 2}, {531, 2}, {34850, 2}, {37384, 2}, {37385, 2}, {40961, 2},
      {40962, 2}, {40963, 2}, {41495, 2}, {41985, 2}, {41986, 2}, {41987, 2}, {41989, 2},
      {41990, 2}, {41991, 2}, {41992, 2}, {41993, 2}, {41994, 2},
      {0, 4}, {296, 4}, {36864, 4}, {37121, 4}, {37383, 4}, {40960, 4}, {41492, 4},
      {0xFFFF00FC, 4}, {513, 4}, {514, 4}, {34665, 4}, {40965, 4},
      {6, 8}, {282, 8}, {283, 8}, {33434, 8}, {33437, 8}, {37122, 8}, {37377, 8}, {37378, 8},
      {37379, 8}, {37380, 8}, {37381, 8}, {37382, 8}, {37386, 8}, {41483, 8}, {41493, 8},
      {41988, 8},
      {306, 20}, {36867, 20}, {36868, 20},
      {2, 24}, {4, 24},
  };
  return sizes;
}

// Consulted only for tags that FixedSizes lacks, so a tag listed in both would never be checked as
// text.
const std::set<uint32_t>& TextTags() {
  static const std::set<uint32_t> tags = {28,    270,   271,   272,   305,       33432,
                                          34856, 37510, 40964, 41484, 0xFFFF00F8};
  return tags;
}

// These tags must stand in FixedSizes too, since access is compared with this set only for the
// tags found there.
const std::set<uint32_t>& ReadOnlyTags() {
  static const std::set<uint32_t> tags = {513, 514, 34665, 40965};
  return tags;
}

// The room a field takes inside ExifInfo, not the length of its value: forms of varying length
// keep only a pointer there. A form without a case counts as 0 bytes, so a new one must be added
// here for the overlap test to see its extent.
int StorageBytes(Form form) {
  switch (form) {
    case Form::kU8:
    case Form::kChar: return 1;
    case Form::kU16: return 2;
    case Form::kU16Pair:
    case Form::kU32:
    case Form::kBytes4: return 4;
    case Form::kRational:
    case Form::kSRational: return 8;
    case Form::kDate20: return 20;
    case Form::kRational3: return 24;
    case Form::kText:
    case Form::kCodedText:
    case Form::kInteropIndex:
    case Form::kIsoArray:
    case Form::kMakerNote: return sizeof(void*);
  }
  return 0;
}

// The loop walks the table, so it can't notice a listed tag that has no row; the totals after it
// do that.
TEST(ExifTagTable, AccessMatchesTheFieldInterface) {
  int readable = 0;
  int writable = 0;
  for (int i = 0; i < kPresenceSlots; ++i) {
    const TagInfo& row = kTagTable[i];
    SCOPED_TRACE(row.name);
    // The rows with presence slots come first in the table, and a row's slot is its index.
    EXPECT_EQ(SlotOf(&row), i);
    EXPECT_EQ(FindFieldTag(row.field_tag), &row);
    if (row.access != Access::kNone) ++readable;
    if (row.access != Access::kNone && row.access != Access::kReadOnly) ++writable;
    const auto fixed = FixedSizes().find(row.field_tag);
    if (fixed != FixedSizes().end()) {
      EXPECT_TRUE(row.access == Access::kFixed || row.access == Access::kReadOnly);
      EXPECT_EQ(row.access == Access::kReadOnly, ReadOnlyTags().count(row.field_tag) == 1);
      EXPECT_EQ(row.size, fixed->second);
    } else if (TextTags().count(row.field_tag)) {
      EXPECT_EQ(row.access, Access::kText);
    }
  }
  // 58 fixed sizes, 11 text tags, the array 34855 and the bytes of 37500 make 71; without the four
  // read-only tags, 67 are writable. Adding an accessible tag changes these totals.
  EXPECT_EQ(readable, 71);
  EXPECT_EQ(writable, 67);
  EXPECT_EQ(FindFieldTag(34855)->access, Access::kArray);
  EXPECT_EQ(FindFieldTag(37500)->access, Access::kBytes);
  // A tag can have a row and still be closed to field access, which differs from a number with no
  // row at all, as on the next line.
  EXPECT_EQ(FindFieldTag(34853)->access, Access::kNone);
  EXPECT_EQ(FindFieldTag(34854), nullptr);
  for (int i = kPresenceSlots; i < kTagCount; ++i) EXPECT_EQ(SlotOf(&kTagTable[i]), -1);
}

// A number may recur in another directory, so uniqueness is tested on the pair. An alias shares
// that space and must not collide with a number or another alias.
TEST(ExifTagTable, DirectoryNumbersAreUniqueAndFieldsDoNotOverlap) {
  std::set<std::pair<Ifd, uint16_t>> numbers;
  std::map<uint16_t, int> fields;  // offset -> bytes
  for (const TagInfo& row : kTagTable) {
    SCOPED_TRACE(row.name);
    EXPECT_TRUE(numbers.insert({row.ifd, row.number}).second);
    // An alias of 0 means that the row has none.
    if (row.alias) {
      EXPECT_TRUE(numbers.insert({row.ifd, row.alias}).second);
    }
    EXPECT_EQ(FindDirectoryTag(row.ifd, row.number), &row);
    // Insertion fails when two rows share an offset; partial overlaps are left to the sweep below.
    EXPECT_TRUE(fields.emplace(row.offset, StorageBytes(row.form)).second);
    if (row.access == Access::kFixed || row.access == Access::kReadOnly) {
      EXPECT_EQ(row.size, StorageBytes(row.form));
    }
  }
  // The map runs in rising offset order, so comparing each start with the previous end finds any
  // overlap. Gaps for alignment are fine: a two-byte field at 4 ends at 6, and the next may start
  // at 8 but not at 5.
  uint16_t end = sizeof(MDWord);  // the kind word comes first
  for (const auto& [offset, bytes] : fields) {
    EXPECT_GE(offset, end);
    end = static_cast<uint16_t>(offset + bytes);
  }
  EXPECT_LE(end, offsetof(ExifInfo, wPresence));
  // 40961 is 0xA001, and 0x01A0 is the same two bytes swapped; both must lead to one row.
  EXPECT_EQ(FindDirectoryTag(Ifd::kExif, 0x01A0)->field_tag, 40961u);
  // The directory decides the field: 256 in this one is the thumbnail's width, not the main
  // image's.
  EXPECT_EQ(FindDirectoryTag(Ifd::kIfd1, 256)->offset, offsetof(ExifInfo, dwThumbnailWidth));
  EXPECT_EQ(FindDirectoryTag(Ifd::kGps, 29), nullptr);
}

// An argument of 1 lets one allocation through and fails the second; the third succeeds because
// the countdown fires only once.
TEST(MetaAlloc, CountdownFailsTheChosenAllocationOnce) {
  TestFailAllocationAfter(1);
  void* first = MetaAlloc(16);
  void* second = MetaAlloc(16);
  void* third = MetaAlloc(16, true);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(second, nullptr);
  ASSERT_NE(third, nullptr);
  // The last of the 16 bytes is read to show that the zeroing requested by the true argument
  // reaches the end.
  EXPECT_EQ(static_cast<unsigned char*>(third)[15], 0);
  MetaFree(first);
  MetaFree(third);
  // The countdown is already spent, so this null comes from the size limit.
  EXPECT_EQ(MetaAlloc(kMaxAllocation + 1), nullptr);
  // A request for zero bytes still gives a pointer, so null can be taken to mean failure.
  void* empty = MetaAlloc(0);
  EXPECT_NE(empty, nullptr);
  MetaFree(empty);
}

}  // namespace
}  // namespace zul::meta
