// Fuzzes the filter engine against the reference model of the filter rules:
// for any content and options, the same kept lines byte for byte and the same
// counts, byte-order marks and UTF-16 included. The first byte chooses the options and the hash,
// the second the separator; the rest is the list. The engine reads it at the
// very end of readable memory, as a list mapped from a file can be, so that
// any read past it faults.
#include "filter/walk/engine.hpp"
#include "filter/walk/list_text.hpp"
#include "support/guarded_copy.hpp"
#include "support/reference_filter.hpp"
#include "support/string_sink.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

using lk::test::StringSink;

void Check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

// Checks the order of the calls: every line once, in order, a checkpoint at
// every 32nd line with counts that never go down.
class OrderObserver final : public lk::WalkObserver
{
public:
    uint64_t lines = 0;

    void OnLine(uint64_t index) override
    {
        Check(index == lines);
        ++lines;
    }
    bool OnCheckpoint(uint64_t index, int32_t entries, int32_t duplicates) override
    {
        Check(index % 32 == 0 && index + 1 == lines);
        Check(entries >= lastEntries_ && duplicates >= lastDuplicates_);
        Check(static_cast<uint64_t>(entries) + static_cast<uint64_t>(duplicates) <= index);
        lastEntries_ = entries;
        lastDuplicates_ = duplicates;
        return true;
    }

private:
    int32_t lastEntries_ = 0;
    int32_t lastDuplicates_ = 0;
};

// Makes nearly all keys collide, so that the comparison of the bytes decides.
uint64_t WeakHash(std::string_view comparable)
{
    return comparable.size() % 3;
}

// Whether a piece of content between LFs is UTF-8 with a byte above 127.
bool HoldsUtf8Letters(std::string_view content)
{
    for (size_t start = 0; start < content.size();) {
        const size_t end = std::min(content.find('\n', start), content.size());
        const std::string_view piece = content.substr(start, end - start);
        const bool high = std::any_of(piece.begin(), piece.end(),
                                      [](char c) { return static_cast<unsigned char>(c) > 127; });
        if (high && lk::test::ReferenceIsUtf8(std::string(piece))) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) {
        return 0;
    }
    static constexpr char kListSeparators[] = {'\t', ',', ';', ':', ' '};
    lk::FilterOptions options;
    options.caseSensitive = (data[0] & 1) != 0;
    options.multiColumn = (data[0] & 2) != 0;
    const std::string content(reinterpret_cast<const char*>(data) + 2, size - 2);
    // Mostly the separators the window offers, sometimes any byte. A byte
    // above 127 in a list with UTF-8 in it would cut a character in two,
    // which no separator of the program can: there it stands for its ASCII
    // half.
    options.separatorCode = (data[0] & 4) != 0 ? data[1] : kListSeparators[data[1] % 5];
    const bool utf16 = content.starts_with("\xFF\xFE") || content.starts_with("\xFE\xFF");
    if (options.separatorCode > 127 && (utf16 || HoldsUtf8Letters(content))) {
        options.separatorCode &= 127;
    }

    lk::WalkSettings settings;
    if ((data[0] & 8) != 0) {
        settings.hash = WeakHash;
    }
    if ((data[0] & 16) != 0) {
        settings.blockLines = 1 + data[1] % 5; // through every stage of the two-thread walk
    }
    if ((data[0] & 32) != 0) {
        settings.longKeysFrom = 1 + data[1] % 7; // keys lower-cased in pieces, as the longest are
    }
    const lk::test::ReferenceFileResult file = lk::test::ReferenceFilterFile(content, options);
    const lk::test::GuardedCopy list(content);
    lk::ListText text;
    const lk::PrepareResult prepared = lk::PrepareListText(list.view(), text);
    if (file.notText) {
        Check(prepared == lk::PrepareResult::NotText);
        return 0;
    }
    Check(prepared == lk::PrepareResult::Ready);
    // A UTF-16 list is walked as its UTF-8 text, which goes there too.
    std::unique_ptr<lk::test::GuardedCopy> transcoded;
    if (!text.transcoded.empty()) {
        transcoded = std::make_unique<lk::test::GuardedCopy>(text.transcoded);
        text.content = transcoded->view();
    }
    const lk::FileLayout& layout = text.layout;
    Check(layout.loneLfs == file.result.loneLfs);
    Check(layout.firstLoneLfLine == file.result.firstLoneLfLine);
    OrderObserver observer;
    StringSink sink;
    const lk::WalkReport report = lk::FilterListText(text, options, observer, sink, settings);

    const lk::test::ReferenceResult& expected = file.result;
    if (expected.separatorMissing) {
        Check(report.result == lk::WalkResult::SeparatorMissing);
        return 0;
    }
    Check(report.result == lk::WalkResult::Completed);
    Check(observer.lines == layout.lineCount);
    Check(report.entryCount == expected.entries);
    Check(report.duplicateCount == expected.duplicates);
    Check(sink.bytes == expected.output);
    return 0;
}
