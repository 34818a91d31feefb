#include "filter/keys/other_header.hpp"

#include <optional>
#include <string>

namespace lk {
namespace {

// line's key by rule as keys are compared; nothing where it has none.
std::optional<std::string> KeyOf(const KeyRule& rule, std::string_view line)
{
    std::string key;
    if (rule.decoded) {
        KeyScratch scratch;
        uint32_t missing = 0;
        if (rule.FormKey(line, key, scratch, missing) != KeyStatus::Key) {
            return std::nullopt;
        }
        return key;
    }
    const std::optional<std::string_view> comparable = rule.Comparable(line, key);
    if (!comparable) {
        return std::nullopt;
    }
    return std::string(*comparable);
}

} // namespace

bool IsOtherHeader(const KeyRule& otherRule, std::string_view first, const KeyRule& listRule,
                   std::string_view listHeader)
{
    KeyRule rule = otherRule;
    if (otherRule.decoded && otherRule.decoded->NeedsHeader()) {
        if (otherRule.decoded->HasNames() ||
            otherRule.decoded->NamesAKeyColumn(first, otherRule.ReadsAsUtf8(first))) {
            return true;
        }
        // Key columns by number under a header: read as numbers here, on a
        // copy, since the line may still turn out to be an entry.
        rule.decoded = std::make_shared<DecodedKeys>(*otherRule.decoded);
        rule.decoded->TakeNumbers();
    }
    const std::optional<std::string> own = KeyOf(listRule, listHeader);
    const std::optional<std::string> other = KeyOf(rule, first);
    if (own && other) {
        return *own == *other;
    }
    return first == listHeader;
}

void TakeNoHeader(const KeyRule& otherRule)
{
    if (otherRule.decoded && otherRule.decoded->NeedsHeader()) {
        otherRule.decoded->TakeNumbers();
    }
}

} // namespace lk
