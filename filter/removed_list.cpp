#include "removed_list.hpp"

#include "filter/file_identity.hpp"
#include "filter/line_index.hpp"
#include "filter/writeback.hpp"

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

namespace lk {
namespace {

// Texts made while the file is written: NewFile takes its pieces by
// reference until it is committed, so they stay here, in blocks that never
// move.
class TextStore
{
public:
    const char* Add(std::string_view text)
    {
        if (blocks_.empty() || used_ + text.size() > kBlock) {
            blocks_.push_back(std::make_unique<char[]>(kBlock));
            used_ = 0;
        }
        char* at = blocks_.back().get() + used_;
        std::memcpy(at, text.data(), text.size());
        used_ += text.size();
        return at;
    }

private:
    static constexpr size_t kBlock = size_t{1} << 20;
    std::vector<std::unique_ptr<char[]>> blocks_;
    size_t used_ = 0;
};

} // namespace

FileError SaveRemovedLines(const std::string& source, const RemovedLines& removed,
                           const std::string& target, RemovedListForm form,
                           std::optional<mode_t> mode)
{
    const FileIdentity from = IdentityOf(source);
    const FileIdentity to = IdentityOf(target);
    if (to.present && from.present && to.device == from.device && to.inode == from.inode) {
        return {EINVAL};
    }
    MapResult mapped = MapWholeFile(source);
    if (mapped.error) {
        return mapped.error;
    }
    return SaveRemovedLines(mapped.file.view(), removed, target, form, mode);
}

FileError SaveRemovedLines(std::string_view content, const RemovedLines& removed,
                           const std::string& target, RemovedListForm form,
                           std::optional<mode_t> mode)
{
    const LineEnd lineEnd = removed.lineEnd();
    const std::string_view end = lineEnd == LineEnd::Lf ? "\n" : "\r\n";

    NewFile file;
    if (const FileError e = file.Create(target, mode)) {
        return e;
    }
    TextStore texts;
    if (form == RemovedListForm::Numbered) {
        file.Append(kNumberedHeader.data(), kNumberedHeader.size());
        file.Append(end.data(), end.size());
    }
    uint64_t line = 1;
    size_t start = content.empty() ? std::string_view::npos : 0;
    for (const RemovedLine& r : removed) {
        while (line < r.line && start != std::string_view::npos) {
            start = NextLineStart(content, start, lineEnd);
            ++line;
        }
        if (start == std::string_view::npos || start >= content.size()) {
            file.Discard();
            return {ESTALE};
        }
        const size_t next = NextLineStart(content, start, lineEnd);
        if (form == RemovedListForm::Numbered) {
            std::string prefix = std::to_string(r.line) + ";";
            if (r.keptLine != 0) {
                prefix += std::to_string(r.keptLine);
            }
            prefix += ";";
            file.Append(texts.Add(prefix), prefix.size());
        }
        // The line with its own line end; the last line gets the list's.
        if (next != std::string_view::npos) {
            file.Append(content.data() + start, next - start);
        } else {
            file.Append(content.data() + start, content.size() - start);
            file.Append(end.data(), end.size());
        }
        start = next;
        ++line;
    }
    return file.Commit();
}

bool NamesListOrBackup(const std::string& target, const std::string& path)
{
    const std::string backup = BackupPathOf(path);
    if (target == path || target == backup) {
        return true;
    }
    const FileIdentity t = IdentityOf(target);
    for (const std::string& other : {path, backup}) {
        const FileIdentity o = IdentityOf(other);
        if (t.present && o.present && t.device == o.device && t.inode == o.inode) {
            return true;
        }
    }
    return false;
}

} // namespace lk
