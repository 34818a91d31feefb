// The other lists of a run (FilterOptions::excludeLists): opened for reading
// only, mapped and prepared as the list is (mark set aside, UTF-16 as UTF-8,
// no text refused), held while the run goes.
#pragma once

#include "filter/run_report.hpp"
#include "filter/walk/engine.hpp"
#include "filter/walk/list_text.hpp"
#include "kobaltsammlung/whole_file.hpp"

#include <memory>
#include <string>
#include <vector>

namespace lk {

class HeldFile;

class OtherLists
{
public:
    // Opens every list of options.excludeLists in turn. The list the run
    // holds and its backup are refused, whatever name or link leads to
    // them. False, with report failed naming the other list, when one
    // cannot be taken.
    bool Open(const FilterOptions& options, const HeldFile& list, RunReport& report);
    // Maps and examines the opened lists for a run in memory; keepGoing is
    // asked while a large one is examined. False, with report failed.
    bool Map(RunReport& report, const KeepGoing& keepGoing);

    bool empty() const { return held_.empty(); }
    // Their texts as the walk takes them, in the order given.
    const std::vector<OtherText>& texts() const { return texts_; }
    // Their names as given, as the removed lines name them: two lists of one
    // file name in different folders are told apart.
    std::vector<std::string> Names() const;
    // The opened lists, not mapped, for a run that reads them front to back.
    std::vector<int> Fds() const;
    const std::string& Path(size_t i) const { return held_[i]->path; }
    size_t size() const { return held_.size(); }
    // False, with report failed, when another program cut one short while
    // it was read: what was read is not that list.
    bool Intact(RunReport& report) const;

private:
    struct Held
    {
        Held() = default;
        ~Held();
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;

        std::string path;
        int fd = -1; // until mapped
        MappedFile file;
        ListText text;
    };
    std::vector<std::unique_ptr<Held>> held_;
    std::vector<OtherText> texts_;
};

} // namespace lk
