// Memo files beside a table: FoxPro .fpt (read and write) and dBASE III/IV .dbt (read).
// A record stores a block number; the memo file maps it to the text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "xbase/file.h"
#include "xbase/lock_set.h"

namespace xbase
{

class MemoFile
{
  public:
    virtual ~MemoFile() = default;
    // Text stored at `block`; block 0 is the empty memo. A block outside the file is
    // Error(CorruptFile) naming the memo file and the offset.
    virtual std::string read(uint32_t block) = 0;
    // Stores `text` in new blocks at the end and returns the block to put in the record (0 for
    // an empty text). The old blocks are left as they are: the record points at them until it
    // is written with the new number; a pack leaves out the blocks no live record points at.
    // A text equal to the one at oldBlock is not written again: oldBlock is returned.
    virtual uint32_t write(uint32_t oldBlock, std::string_view text) = 0;
    // For a copy into a compacted file: the data at `block` with its block type, and the same
    // stored as a new block of that type (0 for empty data).
    virtual std::string readTyped(uint32_t block, uint32_t &type) = 0;
    virtual uint32_t writeTyped(std::string_view data, uint32_t type) = 0;
    virtual void sync() = 0;
    virtual const std::string &path() const = 0;
    virtual uint32_t blockSize() const = 0;
};

// FoxPro .fpt layout, all integers big-endian:
//   header, 512 bytes at offset 0:
//     0  4   next free block (the file grows there)
//     4  2   unused
//     6  2   block size in bytes
//   block n at n * block size (never inside the header):
//     0  4   block type: 0 picture, 1 text
//     4  4   length of the data
//     8  n   the data, then padding up to the next block boundary
namespace fpt
{
inline constexpr uint32_t kHeaderSize = 512;
inline constexpr uint32_t kOffNextFree = 0;
inline constexpr uint32_t kOffBlockSize = 6;
inline constexpr uint32_t kBlockHeader = 8;
inline constexpr uint32_t kTypeText = 1;
inline constexpr uint16_t kDefaultBlockSize = 64;
} // namespace fpt

// dBASE .dbt layout:
//   header, 512 bytes: 0 next free block (little-endian); dBASE IV also 20 block size (LE 16 bits)
//   dBASE III block: text ended by 0x1A (written as 0x1A 0x1A), 512-byte blocks
//   dBASE IV block: FF FF 08 00, then the length including these 8 bytes (LE 32 bits), then text
namespace dbt
{
inline constexpr uint32_t kHeaderSize = 512;
inline constexpr uint32_t kOffBlockSize4 = 20;
inline constexpr uint32_t kDefaultBlockSize = 512;
} // namespace dbt

// Opens an .fpt. In a shared open the growth of the file is serialised through the
// append lock of the memo file, held only while a block is allocated.
std::unique_ptr<MemoFile> openFpt(const std::string &path, bool readOnly, bool shared);
// Creates an empty .fpt (replacing any file of that name) with the given block size.
void createFpt(const std::string &path, uint16_t blockSize = fpt::kDefaultBlockSize);
// Opens a .dbt read-only; dbase4 selects the dBASE IV block layout (with a fallback to the
// dBASE III terminator for blocks that lack the dBASE IV signature).
std::unique_ptr<MemoFile> openDbt(const std::string &path, bool dbase4);

} // namespace xbase
