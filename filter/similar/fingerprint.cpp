/*
 * Turns a key's words into a fingerprint, as text or as a hash. Both paths write each word out
 * first (WrittenOut).
 */
#include "filter/similar/fingerprint.hpp"

#include "filter/similar/key_words.hpp"
#include "filter/similar/word_order.hpp"
#include "filter/similar/word_set.hpp"

#include <algorithm>

namespace lk {

void AppendFingerprint(const std::vector<std::string_view>& words, std::string& out)
{
    // Written out one after the other, then sorted as views into them: a
    // list of a million lines has some fifteen million words.
    thread_local std::string text;
    thread_local std::string scratch;
    thread_local std::vector<size_t> ends;
    thread_local std::vector<std::string_view> full;
    text.clear();
    ends.clear();
    for (const std::string_view word : words) {
        // WrittenOut may return scratch, so each word is copied into text before the next call
        // overwrites it.
        text += WrittenOut(word, scratch);
        ends.push_back(text.size());
    }
    full.clear();
    // Views are taken only once text has stopped growing; a reallocation would leave them
    // dangling. For "hans" and "meier", ends 4 and 9 give views [0,4) and [4,9).
    for (size_t i = 0, from = 0; i < ends.size(); from = ends[i++]) {
        full.emplace_back(text.data() + from, ends[i] - from);
    }
    std::sort(full.begin(), full.end(), WordBefore);
    // Sorting brings equal words together, so unique keeps each word once.
    full.erase(std::unique(full.begin(), full.end()), full.end());
    for (size_t i = 0; i < full.size(); ++i) {
        if (i > 0) {
            out += ' ';
        }
        out += full[i];
    }
}

uint64_t FingerprintHash(const std::vector<std::string_view>& words)
{
    thread_local WordSetHash set;
    thread_local std::string scratch;
    // The set is kept per thread, so the previous line's words are cleared first.
    set.Clear();
    for (const std::string_view word : words) {
        set.Add(WrittenOut(word, scratch));
    }
    return set.Hash();
}

} // namespace lk
