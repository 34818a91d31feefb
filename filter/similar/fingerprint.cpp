#include "filter/similar/fingerprint.hpp"

#include "filter/similar/key_words.hpp"

#include <algorithm>

namespace lk {

void AppendFingerprint(const std::vector<std::string_view>& words, std::string& out)
{
    std::vector<std::string> full;
    full.reserve(words.size());
    for (const std::string_view word : words) {
        AppendWrittenOut(word, full.emplace_back());
    }
    std::sort(full.begin(), full.end());
    full.erase(std::unique(full.begin(), full.end()), full.end());
    for (size_t i = 0; i < full.size(); ++i) {
        if (i > 0) {
            out += ' ';
        }
        out += full[i];
    }
}

} // namespace lk
