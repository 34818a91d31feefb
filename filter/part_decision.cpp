#include "filter/part_decision.hpp"

#include "filter/list_stream.hpp"
#include "filter/spill.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace lk {
namespace {

// The keys of one part, each kept once, with where its first line starts.
class PartTable
{
public:
    // Room for keys keys without growing, which would hold the old and the
    // new table at once.
    explicit PartTable(uint64_t keys) : slots_(std::bit_ceil(std::max<uint64_t>(2 * keys, 1024))) {}

    // The start of the first line with this key, or kNone when it is new
    // (then it is taken in, with start).
    static constexpr uint64_t kNone = ~uint64_t{0};
    uint64_t FindOrAdd(uint64_t hash, std::string_view key, uint64_t start)
    {
        if ((count_ + 1) * 2 > slots_.size()) {
            Grow();
        }
        const size_t mask = slots_.size() - 1;
        for (size_t i = Index(hash) & mask;; i = (i + 1) & mask) {
            Slot& slot = slots_[i];
            if (slot.key == nullptr) {
                slot = {hash, start, Store(key), static_cast<uint32_t>(key.size())};
                ++count_;
                return kNone;
            }
            if (slot.hash == hash && slot.length == key.size() &&
                std::memcmp(slot.key, key.data(), key.size()) == 0) {
                return slot.start;
            }
        }
    }

private:
    struct Slot
    {
        uint64_t hash = 0;
        uint64_t start = 0;
        const char* key = nullptr;
        uint32_t length = 0;
    };

    static constexpr size_t kBlock = size_t{16} << 20;

    // The part was chosen by the hash modulo the part count: the table takes
    // its place from the other end.
    static size_t Index(uint64_t hash) { return static_cast<size_t>(hash >> 20); }

    const char* Store(std::string_view key)
    {
        // An empty key still needs an address that is not nullptr.
        const size_t need = std::max<size_t>(key.size(), 1);
        if (blocks_.empty() || need > blockSize_ - used_) {
            blockSize_ = std::max(need, kBlock); // a key longer than a block gets its own
            blocks_.push_back(std::make_unique_for_overwrite<char[]>(blockSize_));
            used_ = 0;
        }
        char* at = blocks_.back().get() + used_;
        std::memcpy(at, key.data(), key.size());
        used_ += need;
        return at;
    }

    void Grow()
    {
        std::vector<Slot> old(slots_.size() * 2);
        old.swap(slots_);
        const size_t mask = slots_.size() - 1;
        for (const Slot& slot : old) {
            if (slot.key == nullptr) {
                continue;
            }
            size_t i = Index(slot.hash) & mask;
            while (slots_[i].key != nullptr) {
                i = (i + 1) & mask;
            }
            slots_[i] = slot;
        }
    }

    std::vector<Slot> slots_;
    size_t count_ = 0;
    std::vector<std::unique_ptr<char[]>> blocks_;
    size_t blockSize_ = 0; // of the last block
    size_t used_ = 0;
};

} // namespace

Decisions::Decisions(uint64_t lineCount, bool recordKept)
    : bits_(static_cast<size_t>(lineCount / 64 + 1)), recordKept_(recordKept)
{
}

void Decisions::MarkDuplicate(uint64_t line, uint64_t keptStart)
{
    bits_[line / 64] |= uint64_t{1} << (line % 64);
    if (recordKept_) {
        kept_.push_back({line + 1, keptStart});
    }
}

const std::vector<RemovedAt>& Decisions::KeptInLineOrder()
{
    std::sort(kept_.begin(), kept_.end(),
              [](const RemovedAt& a, const RemovedAt& b) { return a.line < b.line; });
    return kept_;
}

bool Decisions::DecidePart(int fd, uint64_t bytes, uint64_t records, int& error)
{
    SequentialReader reader(fd, 0, bytes);
    PartTable table(records);
    std::string buffer(static_cast<size_t>(std::min<uint64_t>(bytes, uint64_t{4} << 20)) + 64,
                       '\0');
    size_t length = 0;
    size_t at = 0;
    while (reader.done() < bytes || at < length) {
        // A record cut by the end of the buffer is moved to its front, and
        // more read behind it.
        uint32_t keyLength = 0;
        if (length - at >= kRecordHeader) {
            std::memcpy(&keyLength, buffer.data() + at + 24, 4);
        }
        if (length - at < kRecordHeader || length - at < kRecordHeader + keyLength) {
            std::memmove(buffer.data(), buffer.data() + at, length - at);
            length -= at;
            at = 0;
            if (kRecordHeader + keyLength > buffer.size()) {
                buffer.resize(kRecordHeader + keyLength);
            }
            const size_t n = reader.Read(buffer.data() + length, buffer.size() - length);
            if (n == 0) {
                error = reader.error() != 0 ? reader.error() : EIO;
                return false;
            }
            length += n;
            continue;
        }
        const char* record = buffer.data() + at;
        uint64_t hash = 0;
        uint64_t line = 0;
        uint64_t start = 0;
        std::memcpy(&hash, record, 8);
        std::memcpy(&line, record + 8, 8);
        std::memcpy(&start, record + 16, 8);
        const uint64_t kept =
            table.FindOrAdd(hash, std::string_view(record + kRecordHeader, keyLength), start);
        if (kept != PartTable::kNone) {
            MarkDuplicate(line, kept);
        }
        at += kRecordHeader + keyLength;
    }
    return true;
}

} // namespace lk
