#include "filter/similar/similar_groups.hpp"

#include "filter/keys/line_key.hpp"
#include "filter/removed/line_index.hpp"
#include "filter/similar/cologne.hpp"
#include "filter/similar/fingerprint.hpp"
#include "filter/similar/key_words.hpp"
#include "filter/similar/sort_by_hash.hpp"
#include "filter/similar/typos.hpp"
#include "filter/walk/threads.hpp"
#include "filter/walk/utf8_check.hpp"

#include <algorithm>
#include <atomic>
#include <new>
#include <numeric>
#include <system_error>
#include <thread>

namespace lk {
namespace {

constexpr uint64_t kAskEvery = 4096;

// Asks the observer while the list is checked for UTF-8.
class PreparingRelay final : public WalkObserver
{
public:
    explicit PreparingRelay(SimilarObserver& observer) : observer_(observer) {}
    void OnLine(uint64_t) override {}
    bool OnCheckpoint(uint64_t, int32_t, int32_t) override { return true; }
    bool OnPreparing() override { return observer_.OnPreparing(); }

private:
    SimilarObserver& observer_;
};

// A line whose key no earlier line had.
struct FirstLine
{
    uint64_t start;
    uint64_t length;
    uint64_t number;
};

struct Keyed
{
    uint64_t hash;
    uint32_t index;
    bool operator<(const Keyed& other) const
    {
        return hash != other.hash ? hash < other.hash : index < other.index;
    }
};

// The words of some of the lines, one after the other, and where each
// line's start; the hashes of their fingerprints and sounds go to the slot
// of each line.
struct WordsOfLines
{
    std::string plain;
    std::vector<uint64_t> starts;
    Keyed* prints = nullptr;
    Keyed* sounds = nullptr;
};

// The lines linked so far, as sets, and what linked each line.
class Links
{
public:
    explicit Links(size_t count) : parent_(count), method_(count, kNone)
    {
        std::iota(parent_.begin(), parent_.end(), 0U);
    }

    void Link(uint32_t a, uint32_t b, SimilarMethod method)
    {
        for (const uint32_t line : {a, b}) {
            method_[line] = std::min(method_[line], static_cast<uint8_t>(method));
        }
        a = Root(a);
        b = Root(b);
        if (a != b) {
            parent_[std::max(a, b)] = std::min(a, b);
        }
    }

    uint32_t Root(uint32_t line)
    {
        while (parent_[line] != line) {
            parent_[line] = parent_[parent_[line]];
            line = parent_[line];
        }
        return line;
    }

    SimilarMethod MethodOf(uint32_t line) const
    {
        return static_cast<SimilarMethod>(method_[line]);
    }

private:
    static constexpr uint8_t kNone = 0xFF;
    std::vector<uint32_t> parent_;
    std::vector<uint8_t> method_;
};

// Links the lines whose hashes are equal.
void LinkEqual(std::vector<Keyed>& hashes, Links& links, SimilarMethod method)
{
    SortByHash(hashes);
    for (size_t i = 1; i < hashes.size(); ++i) {
        if (hashes[i].hash == hashes[i - 1].hash) {
            links.Link(hashes[i - 1].index, hashes[i].index, method);
        }
    }
    std::vector<Keyed>().swap(hashes);
}

size_t CharacterCount(std::string_view text)
{
    size_t count = 0;
    for (const char c : text) {
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    }
    return count;
}

SimilarResult ResultOf(KeyStatus status)
{
    return status == KeyStatus::ColumnMissing ? SimilarResult::ColumnMissing
                                              : SimilarResult::SeparatorMissing;
}

class Search
{
public:
    Search(std::string_view content, const FileLayout& layout, const FilterOptions& options,
           SimilarObserver& observer)
        : content_(content), layout_(layout), options_(options), observer_(observer),
          words_(options)
    {
    }

    SimilarFound Run()
    {
        PreparingRelay relay(observer_);
        const Utf8Answer answer = CheckListIsUtf8(content_, false, relay);
        if (answer == Utf8Answer::Stopped) {
            return Ended(SimilarResult::Stopped);
        }
        found_.listIsUtf8 = answer == Utf8Answer::Utf8;
        rule_ = KeyRule::Of(options_, found_.listIsUtf8);
        if (!FindFirstLines() || !FormWords() || !FindTypoLinks()) {
            return std::move(found_);
        }
        Gather();
        return std::move(found_);
    }

private:
    SimilarFound Ended(SimilarResult result)
    {
        found_.result = result;
        return std::move(found_);
    }

    bool Stop(SimilarResult result)
    {
        found_.result = result;
        return false;
    }

    std::string_view LineOf(const FirstLine& line) const
    {
        return content_.substr(line.start, line.length);
    }

    // The lines, each with the hash of its key under the active rules; of
    // equal keys the first stays. Two keys count as equal by their 64-bit
    // hashes here: that two different keys of a list share one is far less
    // likely than a slip of any reader's eye.
    bool FindFirstLines()
    {
        std::vector<Keyed> keyed;
        std::string folded;
        std::string key;
        KeyScratch scratch;
        const size_t endBytes = LineEndBytes(layout_.lineEnd).size();
        uint64_t number = 0;
        for (size_t start = content_.empty() ? std::string_view::npos : 0;
             start != std::string_view::npos && start < content_.size();) {
            const size_t next = NextLineStart(content_, start, layout_.lineEnd);
            const size_t end = next == std::string_view::npos ? content_.size() : next - endBytes;
            const std::string_view line = content_.substr(start, end - start);
            ++number;
            if (number % kAskEvery == 0 &&
                !observer_.OnSimilarProgress(SimilarStage::Keys, number / 2, layout_.lineCount)) {
                return Stop(SimilarResult::Stopped);
            }
            const bool header = number == 1 && options_.header;
            if (header) {
                if (!TakeHeader(line)) {
                    return false;
                }
            } else if (!line.empty() && !KeyOf(line, number, folded, key, scratch, keyed)) {
                return false;
            }
            start = next;
        }
        std::vector<bool> first(lines_.size(), false);
        SortByHash(keyed);
        for (size_t i = 0; i < keyed.size(); ++i) {
            first[keyed[i].index] = i == 0 || keyed[i].hash != keyed[i - 1].hash;
        }
        std::vector<Keyed>().swap(keyed);
        size_t kept = 0;
        for (size_t i = 0; i < lines_.size(); ++i) {
            if (first[i]) {
                lines_[kept++] = lines_[i];
            }
        }
        lines_.resize(kept);
        lines_.shrink_to_fit();
        return true;
    }

    bool TakeHeader(std::string_view line)
    {
        const bool utf8 = rule_.ReadsAsUtf8(line);
        std::string unknown;
        std::vector<std::string> names;
        if ((rule_.decoded && rule_.decoded->NeedsHeader() &&
             !rule_.decoded->TakeHeader(line, utf8, unknown, names)) ||
            !words_.TakeHeader(line, utf8, unknown, names)) {
            found_.unknownColumn = unknown;
            found_.headerNames = names;
            return Stop(SimilarResult::ColumnUnknown);
        }
        return true;
    }

    bool KeyOf(std::string_view line, uint64_t number, std::string& folded, std::string& key,
               KeyScratch& scratch, std::vector<Keyed>& keyed)
    {
        std::string_view comparable;
        if (rule_.decoded) {
            key.clear();
            uint32_t missingColumn = 0;
            const KeyStatus status = rule_.FormKey(line, key, scratch, missingColumn);
            if (status == KeyStatus::Blank || status == KeyStatus::Empty) {
                return true; // an empty line, or one without a key: no entry
            }
            if (status != KeyStatus::Key) {
                found_.stoppedAtLine = number - 1;
                found_.missingColumn = missingColumn;
                return Stop(ResultOf(status));
            }
            comparable = key;
        } else {
            const std::optional<std::string_view> bytes = rule_.Comparable(line, folded);
            if (!bytes) {
                found_.stoppedAtLine = number - 1;
                return Stop(SimilarResult::SeparatorMissing);
            }
            comparable = *bytes;
        }
        keyed.push_back({KeyHash(comparable), static_cast<uint32_t>(lines_.size())});
        lines_.push_back(
            {static_cast<uint64_t>(line.data() - content_.data()), line.size(), number});
        return true;
    }

    // Each first line's fingerprint and sound, and its words as they stand
    // for the slips. The lines are independent of each other: where a
    // second processor is free, it forms the later half, and the halves are
    // put together in the order of the lines.
    bool FormWords()
    {
        const size_t count = lines_.size();
        size_t half = SecondCoreFree() ? count / 2 : count;
        WordsOfLines first;
        WordsOfLines second;
        // One slot a line, written by the thread that forms it: no vector
        // grows or is joined with another.
        std::vector<Keyed> prints(count, Keyed{0, UINT32_MAX});
        std::vector<Keyed> sounds(count, Keyed{0, UINT32_MAX});
        first.prints = prints.data();
        first.sounds = sounds.data();
        second.prints = prints.data();
        second.sounds = sounds.data();
        std::atomic<bool> stop{false};
        std::optional<KeyWords> helperWords;
        bool helperOutOfMemory = false;
        // Joined however this thread leaves, told to stop first; out of
        // memory there is out of memory here.
        std::jthread helper;
        const StopOnLeave stopHelper(stop);
        if (half < count) {
            helperWords.emplace(words_);
            try {
                helper = std::jthread([&, from = half] {
                    try {
                        FormWordsOf(*helperWords, from, count, second, stop);
                    } catch (const std::bad_alloc&) {
                        helperOutOfMemory = true;
                        stop.store(true);
                    }
                });
            } catch (const std::system_error&) {
                half = count; // no thread to be had: this one forms all words
            }
        }
        const bool done = FormWordsOf(words_, 0, half, first, stop);
        if (!done) {
            stop.store(true);
        }
        if (helper.joinable()) {
            helper.join();
        }
        if (helperOutOfMemory) {
            throw std::bad_alloc();
        }
        if (!done) {
            return Stop(SimilarResult::Stopped);
        }
        // The halves' words stay where they were written: joined, both
        // would be held twice for a moment.
        half_ = half;
        plain_[0] = std::move(first.plain);
        plain_[1] = std::move(second.plain);
        starts_[0] = std::move(first.starts);
        starts_[1] = std::move(second.starts);
        starts_[0].push_back(plain_[0].size());
        starts_[1].push_back(plain_[1].size());
        // Lines without words, and those too short for a sound, left their
        // slots empty.
        const auto empty = [](const Keyed& keyed) { return keyed.index == UINT32_MAX; };
        prints.erase(std::remove_if(prints.begin(), prints.end(), empty), prints.end());
        sounds.erase(std::remove_if(sounds.begin(), sounds.end(), empty), sounds.end());
        links_.emplace(count);
        LinkEqual(prints, *links_, SimilarMethod::Words);
        LinkEqual(sounds, *links_, SimilarMethod::Sound);
        return true;
    }

    // The words of the lines from to to: where each line's start in plain,
    // and the hashes of the fingerprints and sounds. The thread that forms
    // the first lines asks the observer; false when it said no or, on the
    // other, when stop was set.
    bool FormWordsOf(KeyWords& words, size_t from, size_t to, WordsOfLines& out,
                     const std::atomic<bool>& stop)
    {
        std::vector<std::string_view> cut;
        out.starts.reserve(to - from + 1);
        // Words take about the bytes of their lines: room for them at once
        // instead of copies while growing.
        uint64_t bytes = 0;
        for (size_t i = from; i < to; ++i) {
            bytes += lines_[i].length;
        }
        out.plain.reserve(bytes);
        for (size_t i = from; i < to; ++i) {
            if (i % kAskEvery == 0 &&
                (stop.load(std::memory_order_relaxed) ||
                 (from == 0 && !observer_.OnSimilarProgress(
                                   SimilarStage::Keys, (layout_.lineCount + lines_[i].number) / 2,
                                   layout_.lineCount)))) {
                return false;
            }
            const std::string_view line = LineOf(lines_[i]);
            words.Cut(line, rule_.ReadsAsUtf8(line), cut);
            const size_t start = out.plain.size();
            out.starts.push_back(start);
            for (size_t w = 0; w < cut.size(); ++w) {
                if (w > 0) {
                    out.plain += ' ';
                }
                out.plain += cut[w];
            }
            if (cut.empty()) {
                continue;
            }
            const auto index = static_cast<uint32_t>(i);
            out.prints[i] = {FingerprintHash(cut), index};
            uint64_t sound = 0;
            if (CharacterCount(std::string_view(out.plain).substr(start)) >= kSoundFrom &&
                SoundHash(cut, sound)) {
                out.sounds[i] = {sound, index};
            }
        }
        return true;
    }

    bool FindTypoLinks()
    {
        std::vector<std::string_view> keys(lines_.size());
        for (size_t i = 0; i < lines_.size(); ++i) {
            const int part = i < half_ ? 0 : 1;
            const size_t at = i - (part == 0 ? 0 : half_);
            const std::vector<uint64_t>& starts = starts_[part];
            keys[i] =
                std::string_view(plain_[part]).substr(starts[at], starts[at + 1] - starts[at]);
        }
        const uint64_t total = keys.size();
        const bool finished = FindTypos(
            keys, [this](uint32_t a, uint32_t b) { links_->Link(a, b, SimilarMethod::Typo); },
            [this, total](uint64_t done) {
                return observer_.OnSimilarProgress(SimilarStage::Typos, done, total);
            });
        return finished || Stop(SimilarResult::Stopped);
    }

    void Gather()
    {
        Links& links = *links_;
        const size_t count = lines_.size();
        std::vector<uint32_t> size(count, 0);
        for (uint32_t i = 0; i < count; ++i) {
            ++size[links.Root(i)];
        }
        std::vector<uint32_t> groupOf(count, UINT32_MAX);
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t root = links.Root(i);
            if (size[root] < 2) {
                continue;
            }
            if (groupOf[root] == UINT32_MAX) {
                groupOf[root] = static_cast<uint32_t>(found_.groups.size());
                found_.groups.emplace_back().lines.reserve(size[root]);
            }
            SimilarGroup& group = found_.groups[groupOf[root]];
            group.lines.push_back({lines_[i].number, links.MethodOf(i)});
            group.tooGeneral = group.lines.size() > kTooGeneral;
        }
        observer_.OnSimilarProgress(SimilarStage::Groups, count, count);
    }

    std::string_view content_;
    const FileLayout& layout_;
    const FilterOptions& options_;
    SimilarObserver& observer_;
    KeyRule rule_;
    KeyWords words_;
    std::vector<FirstLine> lines_;
    // The first lines' words as they stand, one after the other, in two
    // parts: the lines before half_ and the rest; where each line's words
    // start in its part, and the part's end.
    std::string plain_[2];
    std::vector<uint64_t> starts_[2];
    size_t half_ = 0;
    std::optional<Links> links_;
    SimilarFound found_;
};

} // namespace

SimilarFound FindSimilarLines(std::string_view content, const FileLayout& layout,
                              const FilterOptions& options, SimilarObserver& observer)
{
    try {
        return Search(content, layout, options, observer).Run();
    } catch (const std::bad_alloc&) {
        SimilarFound found;
        found.result = SimilarResult::OutOfMemory;
        return found;
    }
}

} // namespace lk
