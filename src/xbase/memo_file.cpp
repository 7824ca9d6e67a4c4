// FPT memo reading and writing, DBT memo reading. Block numbers and lengths come from
// untrusted bytes and are checked against the file size before anything is read.
#include "xbase/memo_file.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "xbase/dbf_format.h"
#include "xbase/error.h"

namespace xbase
{

namespace
{

using dbf::be32;
using dbf::putBe16;
using dbf::putBe32;

// Another process may have grown the memo file since we looked; re-read the size before
// calling a block past the end corrupt.
uint64_t sizeCovering(File &f, uint64_t &cached, uint64_t end)
{
    if (end > cached) cached = f.size();
    return cached;
}

class FptMemo final : public MemoFile
{
  public:
    FptMemo(std::unique_ptr<File> file, bool readOnly, bool shared)
        : file_(std::move(file)), locks_(*file_), readOnly_(readOnly), shared_(shared)
    {
        uint8_t hdr[fpt::kHeaderSize];
        size_ = file_->size();
        if (file_->readAt(hdr, sizeof hdr, 0) != sizeof hdr)
            throwCorrupt(file_->path(), 0, "memo file header is truncated");
        blockSize_ = dbf::be16(hdr + fpt::kOffBlockSize);
        if (blockSize_ == 0) throwCorrupt(file_->path(), fpt::kOffBlockSize, "memo block size is 0");
    }

    std::string read(uint32_t block) override
    {
        uint32_t type = 0;
        return readTyped(block, type);
    }

    std::string readTyped(uint32_t block, uint32_t &type) override
    {
        type = fpt::kTypeText;
        if (block == 0) return {};
        const uint64_t off = blockOffset(block);
        const uint32_t len = storedLength(block, off, &type);
        const uint64_t end = off + fpt::kBlockHeader + len;
        if (sizeCovering(*file_, size_, end) < end)
            throwCorrupt(file_->path(), static_cast<int64_t>(off + 4),
                         "memo length " + std::to_string(len) + " runs past the end of the file");
        std::string text(len, '\0');
        if (file_->readAt(text.data(), len, off + fpt::kBlockHeader) != len)
            throwCorrupt(file_->path(), static_cast<int64_t>(off), "memo text is truncated");
        return text;
    }

    uint32_t write(uint32_t oldBlock, std::string_view text) override
    {
        if (readOnly_) throw Error(ErrorKind::Argument, "memo file is open read-only", file_->path());
        if (oldBlock != 0 && !text.empty() && holds(oldBlock, text)) return oldBlock;
        // Never over the old blocks: the record that points at them may be committed already
        // (and read by others), and a failed write must leave its text whole. The new blocks
        // count once the record holding their number is written.
        return writeTyped(text, fpt::kTypeText);
    }

    uint32_t writeTyped(std::string_view data, uint32_t type) override
    {
        if (readOnly_) throw Error(ErrorKind::Argument, "memo file is open read-only", file_->path());
        if (data.empty()) return 0;
        if (data.size() > 0xFFFFFFFFull - fpt::kBlockHeader)
            throw Error(ErrorKind::Argument, "memo text is too long", file_->path());
        return append(data, blocksFor(data.size()), type);
    }

    void sync() override { file_->sync(); }
    const std::string &path() const override { return file_->path(); }
    uint32_t blockSize() const override { return blockSize_; }

  private:
    uint64_t blocksFor(uint64_t len) const { return (fpt::kBlockHeader + len + blockSize_ - 1) / blockSize_; }

    // Length field of the block at `off`, which must lie inside the file.
    uint32_t storedLength(uint32_t block, uint64_t off, uint32_t *type = nullptr)
    {
        uint8_t bh[fpt::kBlockHeader];
        if (sizeCovering(*file_, size_, off + sizeof bh) < off + sizeof bh ||
            file_->readAt(bh, sizeof bh, off) != sizeof bh)
            throwCorrupt(file_->path(), static_cast<int64_t>(off),
                         "memo block " + std::to_string(block) + " lies past the end of the file");
        if (type) *type = be32(bh);
        return be32(bh + 4);
    }

    // True when `block` holds `text` as text already (a rewrite of an unchanged memo). A block
    // that cannot be read is no match: the text then goes to new blocks, as any change does.
    bool holds(uint32_t block, std::string_view text)
    {
        try {
            uint32_t type = 0;
            const uint64_t off = blockOffset(block);
            if (storedLength(block, off, &type) != text.size() || type != fpt::kTypeText) return false;
            return read(block) == text;
        } catch (const Error &e) {
            if (e.kind() != ErrorKind::CorruptFile) throw;
            return false;
        }
    }

    uint64_t blockOffset(uint32_t block) const
    {
        const uint64_t off = uint64_t(block) * blockSize_;
        if (off < fpt::kHeaderSize)
            throwCorrupt(file_->path(), static_cast<int64_t>(off),
                         "memo block " + std::to_string(block) + " lies inside the header");
        return off;
    }

    void writeBlock(uint64_t off, std::string_view text, uint32_t type)
    {
        buf_.assign(blocksFor(text.size()) * blockSize_, 0);
        putBe32(buf_.data(), type);
        putBe32(buf_.data() + 4, static_cast<uint32_t>(text.size()));
        std::memcpy(buf_.data() + fpt::kBlockHeader, text.data(), text.size());
        file_->writeAt(buf_.data(), buf_.size(), off);
        size_ = std::max(size_, off + buf_.size());
    }

    uint32_t append(std::string_view text, uint64_t need, uint32_t type)
    {
        if (shared_ && !locks_.lockAppend(std::chrono::seconds(10)))
            throw Error(ErrorKind::LockConflict, "memo file stays locked by someone else", file_->path());
        struct Unlock {
            LockSet &l;
            bool on;
            ~Unlock()
            {
                if (on) l.unlockAppend();
            }
        } unlock{locks_, shared_};
        uint8_t hdr[4];
        if (file_->readAt(hdr, 4, fpt::kOffNextFree) != 4)
            throwCorrupt(file_->path(), 0, "memo file header is truncated");
        uint64_t next = be32(hdr);
        const uint64_t first = (fpt::kHeaderSize + blockSize_ - 1) / blockSize_;
        if (next < first)
            throwCorrupt(file_->path(), fpt::kOffNextFree, "next free memo block lies inside the header");
        // Never allocate over data: a next-free pointer that lags behind the file (left by
        // a writer that stopped between its data and its header) is moved past the end. One
        // past the end was never written by an append (data goes before the pointer).
        const uint64_t endBlock = (file_->size() + blockSize_ - 1) / blockSize_;
        if (next > endBlock)
            throwCorrupt(file_->path(), fpt::kOffNextFree,
                         "next free memo block " + std::to_string(next) + " lies past the end of the file (block " +
                             std::to_string(endBlock) + ")");
        next = std::max(next, endBlock);
        if (next + need > 0xFFFFFFFFull) throw Error(ErrorKind::Io, "memo file is full", file_->path());
        writeBlock(next * blockSize_, text, type); // data first, then the pointer that covers it
        putBe32(hdr, static_cast<uint32_t>(next + need));
        file_->writeAt(hdr, 4, fpt::kOffNextFree);
        return static_cast<uint32_t>(next);
    }

    std::unique_ptr<File> file_;
    LockSet locks_;
    bool readOnly_;
    bool shared_;
    uint32_t blockSize_ = fpt::kDefaultBlockSize;
    uint64_t size_ = 0;
    std::vector<uint8_t> buf_;
};

class DbtMemo final : public MemoFile
{
  public:
    DbtMemo(std::unique_ptr<File> file, bool dbase4) : file_(std::move(file)), dbase4_(dbase4)
    {
        uint8_t hdr[dbt::kHeaderSize];
        size_ = file_->size();
        if (file_->readAt(hdr, sizeof hdr, 0) != sizeof hdr)
            throwCorrupt(file_->path(), 0, "memo file header is truncated");
        if (dbase4_) {
            uint16_t bs = dbf::le16(hdr + dbt::kOffBlockSize4);
            if (bs != 0) blockSize_ = bs;
        }
    }

    std::string read(uint32_t block) override
    {
        if (block == 0) return {};
        const uint64_t off = uint64_t(block) * blockSize_;
        if (off < dbt::kHeaderSize || sizeCovering(*file_, size_, off + 1) <= off)
            throwCorrupt(file_->path(), static_cast<int64_t>(off),
                         "memo block " + std::to_string(block) + " lies past the end of the file");
        if (dbase4_) {
            uint8_t bh[8];
            if (file_->readAt(bh, 8, off) == 8 && bh[0] == 0xFF && bh[1] == 0xFF && bh[2] == 0x08 &&
                bh[3] == 0x00) {
                const uint32_t len = dbf::le32(bh + 4);
                if (len < 8 || sizeCovering(*file_, size_, off + len) < off + len)
                    throwCorrupt(file_->path(), static_cast<int64_t>(off + 4),
                                 "memo length runs past the end of the file");
                std::string text(len - 8, '\0');
                file_->readAt(text.data(), text.size(), off + 8);
                return text;
            }
        }
        // dBASE III: the text runs to the first 0x1A.
        std::string text;
        char chunk[4096];
        uint64_t pos = off;
        for (;;) {
            size_t n = file_->readAt(chunk, sizeof chunk, pos);
            if (n == 0) break;
            const char *end = static_cast<const char *>(std::memchr(chunk, dbf::kEofMarker, n));
            text.append(chunk, end ? static_cast<size_t>(end - chunk) : n);
            if (end) break;
            pos += n;
        }
        return text;
    }

    uint32_t write(uint32_t, std::string_view) override
    {
        throw Error(ErrorKind::Argument, "dBASE memo files are read-only", file_->path());
    }
    std::string readTyped(uint32_t block, uint32_t &type) override
    {
        type = fpt::kTypeText;
        return read(block);
    }
    uint32_t writeTyped(std::string_view data, uint32_t) override { return write(0, data); }
    void sync() override {}
    const std::string &path() const override { return file_->path(); }
    uint32_t blockSize() const override { return blockSize_; }

  private:
    std::unique_ptr<File> file_;
    bool dbase4_;
    uint32_t blockSize_ = dbt::kDefaultBlockSize;
    uint64_t size_ = 0;
};

} // namespace

std::unique_ptr<MemoFile> openFpt(const std::string &path, bool readOnly, bool shared)
{
    auto file = FileSystem::current().open(path, readOnly ? OpenMode::ReadOnly : OpenMode::ReadWrite);
    return std::make_unique<FptMemo>(std::move(file), readOnly, shared);
}

void createFpt(const std::string &path, uint16_t blockSize)
{
    if (blockSize == 0) throw Error(ErrorKind::Argument, "memo block size is 0", path);
    auto file = FileSystem::current().open(path, OpenMode::Create);
    uint8_t hdr[fpt::kHeaderSize] = {};
    putBe32(hdr + fpt::kOffNextFree, (fpt::kHeaderSize + blockSize - 1) / blockSize);
    putBe16(hdr + fpt::kOffBlockSize, blockSize);
    file->writeAt(hdr, sizeof hdr, 0);
}

std::unique_ptr<MemoFile> openDbt(const std::string &path, bool dbase4)
{
    return std::make_unique<DbtMemo>(FileSystem::current().open(path, OpenMode::ReadOnly), dbase4);
}

} // namespace xbase
