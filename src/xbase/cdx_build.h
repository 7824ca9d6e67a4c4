// Building a tag from scratch: keys are collected in fixed-size records, sorted in chunks
// (chunks beyond the memory budget go to sorted run files that are merged), and the pages
// are written bottom-up in one sequential pass: full leaves first, then each interior level.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/cdx_file.h"

namespace xbase
{

class CdxTagBuilder
{
  public:
    ~CdxTagBuilder();
    CdxTagBuilder(const CdxTagBuilder &) = delete;
    CdxTagBuilder &operator=(const CdxTagBuilder &) = delete;

    // Takes the key of one record that passes the FOR condition (padded when shorter than the
    // key length). False once the build has been cancelled: stop feeding it.
    bool add(std::string_view key, uint32_t recno);
    // Sorts, writes the tag and adds it to the file, then commits. nullptr when the build was
    // cancelled: the file is then as it was before.
    CdxTag *finish();

  private:
    friend class CdxFile;
    struct Item {
        uint64_t hi, lo; // the record's first 16 bytes, big-endian, so integers compare like bytes
        uint32_t idx;    // its remaining bytes in tails_
    };
    class Output;

    CdxTagBuilder(CdxFile &file, CdxTagDef def, CdxBuildOptions options);
    bool poll(uint64_t done, uint64_t total);
    void sortChunk();
    void spillChunk();
    void unpack(const Item &it, uint8_t *rec) const;
    bool mergeRuns(Output &out);
    void abandon();
    std::string tempFolder() const;

    CdxFile &file_;
    CdxTagDef def_;
    CdxBuildOptions opt_;
    size_t recLen_;  // key + big-endian record number: memcmp order is tag order
    size_t tailLen_; // record bytes beyond the first 16
    size_t chunkCap_;
    std::vector<Item> items_;
    std::vector<uint8_t> tails_;
    std::vector<std::string> runs_;
    uint64_t added_ = 0;
    uint64_t startEnd_ = 0;
    bool cancelled_ = false;
    bool done_ = false;
};

} // namespace xbase
