/* EXIF metadata of JPEG files: a buffered byte stream, the EXIF info record
 * with its reader and field access, the EXIF writer, and the insertion of
 * metadata blocks into JPEG files in place.
 *
 * Result codes: 0 success, 2 bad argument, 3 unsupported tag or broken
 * structure, 4 out of memory, 12 empty thumbnail, 4101 seek, 4102 read,
 * 4103 write failure, 0x80008 absent tag, -1 no EXIF segment. A metadata
 * block is whole JPEG segments one after another (marker, big-endian length,
 * payload). Sizes are 32-bit on every build. */
#ifndef ZUL_METADATA_H
#define ZUL_METADATA_H

#include "zul/zul_export.h"
#include "zul/zul_stream.h"
#include "zul/zul_types.h"

/* The EXIF info record: kind 1 (full) or 0 (basic). Its layout is private;
 * fields are reached by tag through MeGetExifFieldData/MeSetExifFieldData. */
typedef struct __tag_ExifInfo ExifInfo;

/* Handle of a buffered byte stream over a platform stream. */
typedef MVoid* HMDBSTREAM;

/* Field tags of the two Interoperability fields (their own numbers 1 and 2
 * are GPS tag numbers). */
#define ME_TAG_INTEROP_INDEX 0xFFFF00F8u
#define ME_TAG_INTEROP_VERSION 0xFFFF00FCu

/* Result of MeGetExifFieldData for a tag the record does not hold. */
#define ME_ERR_TAG_ABSENT 0x80008

/* The extended-data record: one data field carried in a trailer behind the
 * file's EOI (the data, a little-endian 16-bit value, the bytes 0 and 1,
 * "VX", the big-endian length of data + 10, FF EA). Its layout is private; its fields
 * are ME_TAG_EXTENDED_DATA and ME_TAG_EXTENDED_LENGTH. */
typedef struct __tag_ExtExifInfo ExtExifInfo;

/* Handle of an EXIF object (MExif_*). */
typedef MVoid* HMEXIF;

/* Pseudo tags the EXIF object answers itself: whether it holds an EXIF
 * record (4 bytes, 1 or 0), the thumbnail's width and height (two 32-bit
 * values), the thumbnail's JPEG bytes, the APP2 "FPXR" payload (two tags:
 * the first read only), and the extended-data trailer's data and its size. */
#define ME_TAG_EXIF_PRESENT 0xFFFF00F2u
#define ME_TAG_THUMBNAIL_SIZE 0xFFFF00F3u
#define ME_TAG_THUMBNAIL 0xFFFF00F4u
#define ME_TAG_FPXR_DATA_READ 0xFFFF00F6u
#define ME_TAG_FPXR_DATA 0xFFFF00F7u
#define ME_TAG_EXTENDED_DATA 0xFFFF00F9u
#define ME_TAG_EXTENDED_LENGTH 0xFFFF00FAu

ZUL_BEGIN_C

/* Buffered byte stream: a read-ahead (mode 1) or write-back (mode 2) buffer
 * in front of a platform stream, which stays open and is never closed here.
 * The handle is allocated through hMemMgr; when the buffer cannot be had the
 * handle passes every call through to the platform stream. */
ZUL_API MRESULT MdBSInit(HMSTREAM hStream, MLong lMode, MHandle hMemMgr, MLong lBufSize,
                         HMDBSTREAM* phStream);
ZUL_API MRESULT MdBSUninit(HMDBSTREAM hStream);
ZUL_API MLong MdBSRead(HMDBSTREAM hStream, MVoid* pBuf, MLong lSize);
ZUL_API MLong MdBSReadBuf(HMDBSTREAM hStream, MVoid* pBuf, MLong lSize);
ZUL_API MLong MdBSPreRead(HMDBSTREAM hStream, MLong lSize);
ZUL_API MLong MdBSWrite(HMDBSTREAM hStream, const MVoid* pBuf, MLong lSize);
ZUL_API MLong MdBSWriteBuf(HMDBSTREAM hStream, const MVoid* pBuf, MLong lSize);
ZUL_API MLong MdBSSeek(HMDBSTREAM hStream, MShort sOrigin, MLong lOffset);
ZUL_API MLong MdBSTell(HMDBSTREAM hStream);
ZUL_API MLong MdBSGetSize(HMDBSTREAM hStream);
ZUL_API MLong MdBSFlush(HMDBSTREAM hStream);
ZUL_API MLong MdNeedWriteToStream(HMDBSTREAM hStream);
/* Writes the pending bytes: 0 when the platform stream took at least one,
 * 1 when it took none. The pending bytes are dropped either way, so a
 * partial write loses its tail. */
ZUL_API MLong MdBuffToStream(HMDBSTREAM hStream);

/* The EXIF info record. MeCreateExifInfo makes a blank record of kind 1 or
 * a basic record of kind 0; MeGetExifInfo reads the first EXIF APP1 segment
 * of a JPEG stream into a new kind-1 record. MeFreeExifInfo accepts null. */
ZUL_API MRESULT MeCreateExifInfo(ExifInfo** ppInfo, MLong lKind);
ZUL_API MVoid MeFreeExifInfo(ExifInfo* pInfo);
ZUL_API MRESULT MeGetExifInfo(HMSTREAM hStream, ExifInfo** ppInfo, MLong lKind);

/* Every APP0, APP1, APP2, APP12, APP13, APP14 and COM segment before SOS or
 * EOI, whole and in file order, in one block freed by MeFreeExifData. A null
 * ppData asks for the size only. */
ZUL_API MRESULT MeGetExifData(HMSTREAM hStream, MByte** ppData, MLong* plSize);
ZUL_API MVoid MeFreeExifData(MVoid* pData);

/* The IFD1 thumbnail, pointing into a gathered block that MeFreeThumbnailData
 * frees given only the thumbnail pointer. */
ZUL_API MRESULT MeGetThumbnailData(HMSTREAM hStream, MByte** ppThumb, MLong* plSize);
ZUL_API MVoid MeFreeThumbnailData(MVoid* pThumb);

/* Field access by tag. Values cross in the host's byte order; a read with a
 * null buffer stores the size the value needs. */
ZUL_API MRESULT MeGetExifFieldData(ExifInfo* pInfo, MDWord dwTag, MVoid* pData, MDWord* pdwSize);
ZUL_API MRESULT MeSetExifFieldData(ExifInfo* pInfo, MDWord dwTag, const MVoid* pData, MLong lSize);
ZUL_API MBool MeIsTagHas(ExifInfo* pInfo, MDWord dwTag);
ZUL_API MRESULT MeSetDeleteTagFlag(ExifInfo* pInfo, MDWord dwTag, MDWord dwFlag);
ZUL_API MRESULT MeUpdateTagLength(ExifInfo* pInfo, MDWord dwTag);
ZUL_API MRESULT MeUpdateTagLengthAll(ExifInfo* pInfo);

/* The EXIF writer: a complete little-endian APP1 segment (and APP2 "FPXR"
 * segments for a payload) in one block freed by MeFreeExifData. */
ZUL_API MRESULT MeMakeExifDataEx(ExifInfo* pInfo, const MByte* pThumb, MLong lThumbSize,
                                 MByte** ppData, MLong* plSize);
ZUL_API MRESULT MeMakeExifData(ExifInfo* pInfo, MBool bThumbPlaceholder, MByte** ppData,
                               MLong* plSize);
ZUL_API MRESULT MeMakeExifDataWithExternStream(ExifInfo* pInfo, const MByte* pThumb,
                                               MLong lThumbSize, const MByte* pPayload,
                                               MLong lPayloadSize, MByte** ppData,
                                               MLong* plSize);
/* Copies a JPEG stream to another (a different handle) with a new APP1
 * right after SOI. Every leading APP0, APP1 and APP2 segment of the input is
 * dropped: the JFIF header and old EXIF, and also an XMP packet or an ICC
 * profile among them. A basic (kind 0) record writes no APP1. */
ZUL_API MRESULT MeSetExifInfo(HMSTREAM hOut, HMSTREAM hIn, ExifInfo* pInfo, const MByte* pThumb,
                              MLong lThumbSize);

/* Insertion into a read-write JPEG stream in place. The block is modified
 * (APP0 removal, pixel dimensions). MeAddExifToJpegFile replaces the file's
 * metadata region: its EXIF APP1 and every APPn or COM segment after it, or,
 * without EXIF, every APPn and COM segment before the first other marker; so
 * a block inserted alone drops a following COM, XMP, ICC or APP13 segment
 * (put them in the block to keep them). MeAddExifToReservedSpaceInJpegFile
 * writes into the file's first APP1 segment, whatever it holds. A stream
 * that cannot grow fails with 4103 before a byte changes; moving the rest of
 * the file is not atomic: a failure after the move began leaves the file
 * partly rewritten. */
ZUL_API MRESULT MeAddExifToJpegFile(HMSTREAM hStream, MByte* pData, MLong lSize);
ZUL_API MRESULT MeAddExifToReservedSpaceInJpegFile(HMSTREAM hStream, MByte* pData, MLong lSize);
ZUL_API MVoid MeReplaceImageSize(MByte* pData, MLong lSize, MLong lWidth, MLong lHeight);
/* Replaces *ppData with a new block carrying the new thumbnail; whatever
 * followed the old thumbnail inside its APP1 segment is dropped. */
ZUL_API MRESULT MeReplaceThumbnailInExif(MByte** ppData, MLong* plSize, const MByte* pThumb,
                                         MLong lThumbSize);
/* The payload carried by APP2 "FPXR" segments, freed with MMemFree(null, p).
 * Any other APP2 among the metadata segments (an ICC profile) gives 3. */
ZUL_API MRESULT MeGetExternStreamData(HMSTREAM hStream, MByte** ppData, MLong* plSize);

/* The extended-data record. MeGetExtExifInfo reads the file's trailer: it
 * must end the file with FF EA, carry "VX" and a length from 10 to the file
 * size - 2 (else 4102). Setting ME_TAG_EXTENDED_DATA copies the data (null
 * or size 0 removes it); ME_TAG_EXTENDED_LENGTH takes a 4-byte count no
 * larger than the data held (null or size 0: none). MeMakeExtExifData
 * builds the trailer block; MeAddExtExifToJpegFile puts one (a whole
 * trailer, else 2) over the file's old trailer (an old one longer than it
 * is filled with FF first) or behind its final EOI; a file ending in
 * anything else, a QZTK tail included, gives 4102 with nothing written.
 * Growing the file moves nothing: the trailer is its end. */
ZUL_API MRESULT MeCreateExtExifInfo(ExtExifInfo** ppInfo);
ZUL_API MVoid MeFreeExtExifInfo(ExtExifInfo* pInfo);
ZUL_API MRESULT MeGetExtExifInfo(HMSTREAM hStream, ExtExifInfo** ppInfo);
ZUL_API MRESULT MeSetExtExifFieldData(ExtExifInfo* pInfo, MDWord dwTag, const MVoid* pData, MLong lSize);
ZUL_API MRESULT MeGetExtExifFieldData(ExtExifInfo* pInfo, MDWord dwTag, MVoid* pData, MDWord* pdwSize);
ZUL_API MRESULT MeMakeExtExifData(ExtExifInfo* pInfo, MByte** ppData, MLong* plSize);
ZUL_API MRESULT MeAddExtExifToJpegFile(HMSTREAM hStream, MByte* pData, MLong lSize);

/* Tagged APP2 segments: a byte string cut into APP2 "FPXR" segments of at
 * most 65514 bytes marked "VX" and the id (little-endian, as the total and
 * the index after it), then total - size bytes of FF in
 * padding segments (id 0), indexes counting from 0 over all of them.
 * MeWriteExifApp2 needs 22 bytes per segment plus data and padding in the
 * destination (else 2, nothing written); no segment to write: 0. A null
 * data with a positive size gives 2. MeReadExifApp2 walks a block of whole
 * segments and gathers the chunks of the segments with the id, in block
 * order, into one block freed with MeFreeExifData, with the total of the
 * last of them; every APP2 must be a tagged FPXR segment (length >= 20),
 * else 3; no chunk with the id: 3. */
ZUL_API MRESULT MeWriteExifApp2(MByte* pDst, MLong lCapacity, MWord wId, const MByte* pData, MLong lDataSize,
                                MLong lTotalSize);
ZUL_API MRESULT MeReadExifApp2(const MByte* pBlock, MLong lSize, MWord wId, MByte** ppData, MLong* plDataSize,
                               MLong* plTotalSize);

/* The EXIF object: a handle holding one JPEG file's EXIF record, thumbnail
 * and FPXR payload, allocated through hMemMgr. MExif_InitFromStream reads
 * them from a stream (a file without EXIF leaves the handle without a
 * record: 0; memory running out empties the handle: 4). MExif_GetFieldData
 * answers the pseudo tags above and gives every other tag from the record:
 * 5 when the handle holds none. MExif_SetFieldData creates a blank record
 * when there is none; a thumbnail must be a JPEG stream of at most 65535
 * bytes whose frame header can be read (else 2, or the probe's 3 with the
 * thumbnail removed); null data or size 0 removes a thumbnail or payload.
 * MExif_LockExifData builds the APP1 block (with FPXR segments for a
 * payload), null with size 0 when there is no record; a block stays valid
 * until MExif_UnLockExifData frees every block locked since the last
 * unlock. MExif_UnInit and MExif_Destroy leave blocks still locked to the
 * caller, to free with MeFreeExifData. MExif_Destroy accepts null. The
 * MExif_Add* functions check their arguments (2 for a null one or a size of
 * 0 or less) and insert as MeAddExifToJpegFile and
 * MeAddExifToReservedSpaceInJpegFile do. */
ZUL_API MRESULT MExif_Create(MHandle hMemMgr, HMEXIF* phExif);
ZUL_API MRESULT MExif_Destroy(HMEXIF hExif);
ZUL_API MRESULT MExif_UnInit(HMEXIF hExif);
ZUL_API MRESULT MExif_InitBlank(HMEXIF hExif);
ZUL_API MRESULT MExif_InitFromStream(HMEXIF hExif, HMSTREAM hStream);
ZUL_API MRESULT MExif_GetFieldData(HMEXIF hExif, MDWord dwTag, MVoid* pData, MDWord* pdwSize);
ZUL_API MRESULT MExif_SetFieldData(HMEXIF hExif, MDWord dwTag, const MVoid* pData, MLong lSize);
ZUL_API MRESULT MExif_DeleteFieldData(HMEXIF hExif, MDWord dwTag);
ZUL_API MRESULT MExif_LockExifData(HMEXIF hExif, MByte** ppData, MLong* plSize);
ZUL_API MRESULT MExif_UnLockExifData(HMEXIF hExif);
ZUL_API MRESULT MExif_AddExifToJpegFile(HMSTREAM hStream, MByte* pData, MLong lSize);
ZUL_API MRESULT MExif_AddExifToReservedSpaceInJpegFile(HMSTREAM hStream, MByte* pData, MLong lSize);
/* The extended-data trailer through the object: MExif_InitExtExifFromStream
 * replaces only the handle's extended-data record (MeGetExtExifInfo's
 * code); MExif_SetFieldData creates an empty one when there is none, and
 * MExif_LockExtExifData builds its trailer block (null with size 0 without
 * one), valid until MExif_UnLockExtExifData. */
ZUL_API MRESULT MExif_InitExtExifFromStream(HMEXIF hExif, HMSTREAM hStream);
ZUL_API MRESULT MExif_LockExtExifData(HMEXIF hExif, MByte** ppData, MLong* plSize);
ZUL_API MRESULT MExif_UnLockExtExifData(HMEXIF hExif);
ZUL_API MRESULT MExif_AddExtExifToJpegFile(HMSTREAM hStream, MByte* pData, MLong lSize);

/* The QZTK maker block: two opaque fields, ids 4097 and 4098, in a table
 * appended behind a JPEG file and found through the 20-byte tail that ends
 * the file (the block's 16-byte header and the distance from the block start
 * to the file's end). The record owns its fields; other ids are ignored.
 * MeCreateQZTKInfo parses a block (2 for one whose header is not "QZTK" with
 * size 16 or whose table leaves it, the empty record still handed out;
 * entries whose data leaves the block are skipped). MeGetQZTKFieldData needs
 * a buffer of the field's size (2 when *pdwSize is smaller). MeMakeQZTKData
 * builds a block (fields of 4 bytes or fewer get a zero entry), freed by
 * MeFreeExifData. MeReadQZTKFormStream finds the block through the tail when
 * *ppData is null (3 without a tail whose distance lies from 36 to below
 * the file size; 2 when the block there is not one or does not fit before
 * the tail) or reads the block at the stream's start otherwise.
 * MeAddedQZTKTOStream writes a block (at least 17 bytes, its table inside
 * it) over the file's old one when tail and header check, else behind the
 * file's end; a block added behind an extended-data trailer hides it. A
 * stream that cannot grow fails with 4103 before a byte changes. */
typedef struct __tag_QZTKInfo {
  MByte* p4097;
  MDWord n4097;
  MByte* p4098;
  MDWord n4098;
} QZTKInfo;

ZUL_API MRESULT MeCreateQZTKInfo(QZTKInfo** ppInfo, const MByte* pBlock, MLong lSize);
ZUL_API MRESULT MeDestoryQZTKInfo(QZTKInfo* pInfo);
ZUL_API MRESULT MeSetQZTKFieldData(QZTKInfo* pInfo, MDWord dwId, const MVoid* pData, MLong lSize);
ZUL_API MRESULT MeGetQZTKFieldData(QZTKInfo* pInfo, MDWord dwId, MVoid* pData, MDWord* pdwSize);
ZUL_API MRESULT MeMakeQZTKData(QZTKInfo* pInfo, MByte** ppData, MLong* plSize);
ZUL_API MRESULT MeReadQZTKFormStream(HMSTREAM hStream, MByte** ppData, MLong* plSize);
ZUL_API MRESULT MeAddedQZTKTOStream(HMSTREAM hStream, const MByte* pData, MLong lSize);

/* Photo-fix settings: the corrections an editor applied, as seventeen
 * 32-bit integers, stored as an XMP packet (Camera Raw Settings attributes
 * "crs:" + field name) in an APP1 segment written from a fixed template.
 *
 * MeGetPhotoFixInfoFromExif hands out the first XMP APP1's payload after
 * its identifier (the zero byte, then the packet; MeFreeExifData frees it;
 * a null ppPacket asks for the size): 0 with null and size 0 without one.
 * Only APP1 segments of length 31 or more are candidates. 3 not a JPEG or a
 * broken marker chain. MExif_GetPhotoFixInfoFromJpegFile reads the settings
 * from a packet that follows the template (12 without one or for a foreign
 * packet; settings read before a mismatch stay set). The stream position is
 * restored.
 *
 * MeAddPhotoFixInfoToJpegFile puts an XMP APP1 segment (FF E1, length =
 * size - 2, identifier and zero byte, else 2; the caller's bytes are not
 * changed) over the file's XMP segment: a shorter one keeps the old size,
 * spaces filling it; without one it goes right behind the file's leading
 * APPn and COM segments, every byte before staying. -1 not a JPEG or a
 * broken marker chain, before any write. A stream that cannot grow fails
 * with 4103 before a byte changes; moving the rest of the file is not
 * atomic. MExif_AddPhotoFixInfoToJpegFile writes the settings' packet. */
typedef struct __tag_PhotoFixInfo {
  MLong RedHue;
  MLong GreenHue;
  MLong BlueHue;
  MLong Saturation;
  MLong Brightness;
  MLong Contrast;
  MLong ContrastMin;
  MLong Sharpness;
  MLong Shadows;
  MLong FillLight;
  MLong ColorNoiseReduction;
  MLong Zoom;
  MLong RotDegree;
  MLong Cropleft;
  MLong Croptop;
  MLong Cropright;
  MLong Cropbottom;
} PhotoFixInfo;

#ifdef __cplusplus
static_assert(sizeof(PhotoFixInfo) == 68, "seventeen 32-bit settings");
#else
_Static_assert(sizeof(PhotoFixInfo) == 68, "seventeen 32-bit settings");
#endif

ZUL_API MRESULT MeGetPhotoFixInfoFromExif(HMSTREAM hStream, MByte** ppPacket, MLong* plSize);
ZUL_API MRESULT MeAddPhotoFixInfoToJpegFile(HMSTREAM hStream, const MByte* pSegment, MLong lSize);
ZUL_API MRESULT MExif_GetPhotoFixInfoFromJpegFile(HMSTREAM hStream, PhotoFixInfo* pInfo);
ZUL_API MRESULT MExif_AddPhotoFixInfoToJpegFile(HMSTREAM hStream, const PhotoFixInfo* pInfo);

ZUL_END_C

#endif /* ZUL_METADATA_H */
