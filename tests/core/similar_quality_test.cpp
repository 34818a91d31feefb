// The quality of the search for similar entries on German customer rows
// with known duplicates (see support/customer_rows.hpp): of each kind of
// variant the methods claim to find, at least 95 % in the group of the row
// they were made from; of the pairs of lines put in one group, at least
// 90 % the same person. The figures of each method are printed.
#include "filter/similar/similar_groups.hpp"
#include "filter/walk/scan_layout.hpp"
#include "support/customer_rows.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>

namespace lk {
namespace {

using test::CustomerRow;
using test::Variant;

class NoObserver final : public SimilarObserver
{
};

// The whole row as the key, and the name with the birthday (columns 1 and 4).
class SimilarQuality : public testing::TestWithParam<std::vector<std::string>>
{
};

TEST_P(SimilarQuality, FindsTheVariantsAndFewOthers)
{
    const std::vector<CustomerRow> rows = test::CustomerRows(26).Make(20000, 0.3);
    std::string list;
    for (const CustomerRow& row : rows) {
        list += row.text + "\r\n";
    }
    FilterOptions options;
    options.keyColumns = GetParam();
    options.multiColumn = !options.keyColumns.empty();
    options.separatorCode = ';';
    NoObserver observer;
    const SimilarFound found = FindSimilarLines(list, ScanLayout(list), options, observer);
    ASSERT_EQ(found.result, SimilarResult::Found);

    std::vector<int> groupOf(rows.size() + 1, -1);
    std::vector<SimilarMethod> methodOf(rows.size() + 1);
    for (size_t g = 0; g < found.groups.size(); ++g) {
        for (const SimilarLine& line : found.groups[g].lines) {
            groupOf[line.line] = static_cast<int>(g);
            methodOf[line.line] = line.method;
        }
    }
    // Recall: each variant in the group of its person's first row; a row
    // that repeats an earlier one exactly is the run's business.
    // The key as the rules form it: the row, or its fields 1 and 4.
    const auto keyOf = [&](const std::string& text) {
        if (options.keyColumns.empty()) {
            return text;
        }
        const size_t one = text.find(';');
        return text.substr(0, one) + ";" + text.substr(text.rfind(';') + 1);
    };
    std::map<uint32_t, size_t> firstRow;
    std::set<std::string> seen;
    std::map<Variant, std::pair<int, int>> recall; // found, all
    for (size_t i = 0; i < rows.size(); ++i) {
        const CustomerRow& row = rows[i];
        const bool repeated = !seen.insert(keyOf(row.text)).second;
        if (row.variant == Variant::None || row.variant == Variant::Lookalike) {
            firstRow.emplace(row.person, i + 1);
            continue;
        }
        if (repeated) {
            continue;
        }
        const int group = groupOf[firstRow.at(row.person)];
        auto& [hits, all] = recall[row.variant];
        ++all;
        hits += group >= 0 && group == groupOf[i + 1] ? 1 : 0;
    }
    for (const auto& [variant, counts] : recall) {
        const double share = static_cast<double>(counts.first) / counts.second;
        std::printf("recall %-18s %5d / %5d = %.3f\n",
                    std::string(test::kVariantNames[static_cast<size_t>(variant)]).c_str(),
                    counts.first, counts.second, share);
        EXPECT_GE(share, 0.95) << test::kVariantNames[static_cast<size_t>(variant)];
        EXPECT_GE(counts.second, 100);
    }
    // Precision: pairs in one group of the same person; and for each method,
    // the lines it linked that have their person in the group.
    uint64_t pairs = 0;
    uint64_t right = 0;
    std::map<SimilarMethod, std::pair<int, int>> byMethod;
    for (const SimilarGroup& group : found.groups) {
        for (size_t a = 0; a < group.lines.size(); ++a) {
            const uint32_t person = rows[group.lines[a].line - 1].person;
            bool company = false;
            for (size_t b = 0; b < group.lines.size(); ++b) {
                const bool same = rows[group.lines[b].line - 1].person == person;
                if (b != a) {
                    company |= same;
                }
                if (b > a) {
                    ++pairs;
                    right += same ? 1 : 0;
                }
            }
            auto& [hits, all] = byMethod[group.lines[a].method];
            ++all;
            hits += company ? 1 : 0;
        }
    }
    static const char* const kMethods[] = {"Wörter", "Klang", "Tippfehler"};
    for (const auto& [method, counts] : byMethod) {
        std::printf("precision %-12s %5d / %5d = %.3f\n", kMethods[static_cast<int>(method)],
                    counts.first, counts.second, static_cast<double>(counts.first) / counts.second);
    }
    const double precision = static_cast<double>(right) / static_cast<double>(pairs);
    std::printf("precision of pairs: %llu / %llu = %.3f in %zu groups\n",
                static_cast<unsigned long long>(right), static_cast<unsigned long long>(pairs),
                precision, found.groups.size());
    EXPECT_GE(precision, 0.90);
}

INSTANTIATE_TEST_SUITE_P(Keys, SimilarQuality,
                         testing::Values(std::vector<std::string>{},
                                         std::vector<std::string>{"1", "4"}));

} // namespace
} // namespace lk
