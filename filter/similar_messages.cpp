/*
 * Turns a finished search for similar entries into its message: a run that wrote nothing gets the
 * size message when the list was too large, else what ReportMessage makes of its report; a written
 * run gets its group and line counts.
 */
#include "filter/similar_messages.hpp"

namespace lk {

std::optional<Message> SimilarMessage(const SimilarList& list, const std::string& path)
{
    using namespace messages;
    const RunReport& report = list.report;
    if (report.outcome != RunOutcome::Written) {
        if (list.tooLarge) {
            return Message{MessageText(kTooLargeForSimilar, path,
                                       ByteSizeText(list.file.view().size()),
                                       ByteSizeText(list.canTake)),
                           MessageIcon::Critical};
        }
        return ReportMessage(report, path);
    }
    const std::vector<SimilarGroup>& groups = list.found.groups;
    if (groups.empty()) {
        return Message{MessageText(kNoSimilar, path), MessageIcon::Information};
    }
    size_t lines = 0;
    size_t general = 0;
    for (const SimilarGroup& group : groups) {
        lines += group.lines.size();
        general += group.tooGeneral ? 1 : 0;
    }
    // One group takes the text without %2; both get the summed lines, e.g. groups of 2, 4 and 60
    // lines give 66, and the 60-line group adds one to general.
    std::string text = MessageText(groups.size() == 1 ? kOneSimilarGroup : kSimilarFound, path,
                                   std::to_string(groups.size()), std::to_string(lines));
    if (general > 0) {
        text += " " + MessageText(kTooGeneralGroups, std::to_string(general));
    }
    return Message{text, MessageIcon::Information};
}

} // namespace lk
