// On-disk layout of dBASE/FoxPro tables: the file header, the field descriptors and the
// byte helpers that read them. Internal to the engine; every value read through these is
// untrusted and checked by the table code before use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace xbase::dbf
{

// File header, 32 bytes at offset 0 (all integers little-endian):
//   off size  field
//   0   1     version byte (below)
//   1   3     date of last update: year - 1900, month, day
//   4   4     record count
//   8   2     header length: 32 + 32 * fields + 1 terminator (+ 263 backlink in Visual FoxPro)
//   10  2     record length: 1 deleted-flag byte + sum of field widths
//   12  2     reserved
//   14  1     incomplete-transaction flag (dBASE IV)
//   15  1     encryption flag (dBASE IV)
//   16  12    reserved for multi-user use
//   28  1     table flags (FoxPro: 0x01 structural index, 0x02 memo, 0x04 database container)
//   29  1     code-page mark (language driver id)
//   30  2     reserved
inline constexpr uint32_t kHeaderSize = 32;
inline constexpr uint32_t kOffVersion = 0;
inline constexpr uint32_t kOffUpdateDate = 1;
inline constexpr uint32_t kOffRecCount = 4;
inline constexpr uint32_t kOffHeaderLen = 8;
inline constexpr uint32_t kOffRecordLen = 10;
inline constexpr uint32_t kOffEncrypted = 15;
inline constexpr uint32_t kOffTableFlags = 28;
inline constexpr uint32_t kOffCodePage = 29;

// Field descriptor, 32 bytes each from offset 32, ended by kFieldTerminator:
//   off size  field
//   0   11    name, ASCII, NUL-padded (10 characters at most)
//   11  1     type letter
//   12  4     FoxPro: offset of the field inside the record (little-endian); dBASE: unused
//   16  1     width (for C fields the low byte of the width)
//   17  1     decimals (for C fields the high byte of the width: the wide-field extension)
//   18  1     FoxPro field flags: 0x01 system (hidden), 0x02 nullable, 0x04 binary, 0x0C autoincrement
//   19  13    reserved (Visual FoxPro: autoincrement next value and step)
inline constexpr uint32_t kFieldSize = 32;
inline constexpr uint32_t kFldName = 0;
inline constexpr uint32_t kFldNameLen = 11;
inline constexpr uint32_t kFldType = 11;
inline constexpr uint32_t kFldOffset = 12;
inline constexpr uint32_t kFldWidth = 16;
inline constexpr uint32_t kFldDecimals = 17;
inline constexpr uint32_t kFldFlags = 18;
inline constexpr uint8_t kFieldTerminator = 0x0D;
inline constexpr uint8_t kFlagSystem = 0x01;
inline constexpr uint8_t kFlagAutoInc = 0x08;

// Visual FoxPro tables carry a 263-byte database-container backlink after the terminator.
inline constexpr uint32_t kVfpBacklink = 263;

// Record layout: byte 0 is ' ' (live) or '*' (deleted), then the fields at their offsets.
inline constexpr char kLive = ' ';
inline constexpr char kDeleted = '*';
// Record buffers end with this many spare bytes, so a numeric field of up to 8 bytes can
// be loaded as one 64-bit word wherever it sits in the record.
inline constexpr size_t kRecordSlack = 8;
// Written after the last record; readers tolerate its absence.
inline constexpr uint8_t kEofMarker = 0x1A;

// Version bytes met in the wild.
inline constexpr uint8_t kFoxBase = 0x02;
inline constexpr uint8_t kDbase3 = 0x03;     // dBASE III / FoxPro, no memo
inline constexpr uint8_t kVfp = 0x30;        // Visual FoxPro
inline constexpr uint8_t kVfpAutoInc = 0x31; // Visual FoxPro with autoincrement
inline constexpr uint8_t kVfpVarchar = 0x32; // Visual FoxPro with varchar/varbinary
inline constexpr uint8_t kDbase4Sql = 0x43;  // dBASE IV SQL table
inline constexpr uint8_t kDbase3Memo = 0x83; // dBASE III with .dbt memo
inline constexpr uint8_t kDbase4Memo = 0x8B; // dBASE IV with .dbt memo
inline constexpr uint8_t kFoxProMemo = 0xF5; // FoxPro 2 with .fpt memo

// Header length limit is the 2-byte header-length field; with 32 bytes per descriptor
// that allows (65535 - 32 - 1) / 32 fields.
inline constexpr int kMaxFields = (65535 - 32 - 1) / 32;
inline constexpr int kMaxRecordLen = 65535;
// Memo pointers: 10 ASCII digits in dBASE/FoxPro 2, a 4-byte integer in Visual FoxPro.
inline constexpr int kMemoWidth = 10;

inline uint16_t le16(const uint8_t *p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t le32(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline uint32_t be32(const uint8_t *p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}
inline uint16_t be16(const uint8_t *p)
{
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}
inline void putLe16(uint8_t *p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void putLe32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void putBe32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * (3 - i)));
}
inline void putBe16(uint8_t *p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

} // namespace xbase::dbf
