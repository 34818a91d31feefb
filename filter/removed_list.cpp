/*
 * Saves the lines a run removed into a new file, reading the filtered list again as the run read
 * it. OpenFilteredSource maps the list, skips its byte order mark and turns UTF-16 into UTF-8.
 * SaveRemovedLines then walks that content once, in step with the removed line numbers, and
 * appends each removed line, with a prefix in the numbered form, to a NewFile, converted back to
 * UTF-16 where the list was. The file is committed only when every recorded line was found and the
 * source was not cut short.
 */
#include "removed_list.hpp"

#include "filter/encoding.hpp"
#include "filter/file_identity.hpp"
#include "filter/line_index.hpp"
#include "filter/new_file_sink.hpp"
#include "filter/writeback.hpp"
#include "kobaltsammlung/sys.hpp"

#include <cerrno>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <vector>

namespace lk {
namespace {

// Texts made while the file is written: NewFile takes its pieces by
// reference until it is committed, so they stay here, in blocks that never
// move.
class TextStore
{
public:
    // Copies text into the current 1 MiB block, starting a new block when it does not fit. The
    // returned pointer stays valid while the store lives, because the vector moves only its
    // pointers, never the blocks. text must be no longer than a block.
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

std::unique_ptr<FilteredSource> OpenFilteredSource(const std::string& path, FileError& error)
{
    auto source = std::make_unique<FilteredSource>();
    MapResult mapped = MapWholeFile(path);
    if (mapped.error) {
        error = mapped.error;
        return nullptr;
    }
    source->file = std::move(mapped.file);
    // As the run prepared it, but without a scan of the layout: the removed
    // lines know their line end.
    ListText& text = source->text;
    const std::string_view bytes = source->file.view();
    text.encoding = DetectEncoding(bytes);
    if (text.encoding == ListEncoding::NotText) {
        error = {EILSEQ};
        return nullptr;
    }
    // For UTF-16, content then views text.transcoded inside the same object, so the source has to
    // stay where it is.
    text.content = bytes.substr(ByteOrderMark(text.encoding).size());
    if (IsUtf16(text.encoding)) {
        try {
            Utf16ToUtf8(text.content, text.encoding, text.transcoded);
        } catch (const std::bad_alloc&) {
            error = {ENOMEM};
            return nullptr;
        }
        text.content = text.transcoded;
    }
    error = {};
    return source;
}

FileError SaveRemovedLines(const std::string& sourcePath, const RemovedLines& removed,
                           const std::string& target, RemovedListForm form,
                           std::optional<mode_t> mode)
{
    const FileIdentity from = IdentityOf(sourcePath);
    const FileIdentity to = IdentityOf(target);
    // The same device and inode means the target is the source under another name, such as a hard
    // or symbolic link. Writing there would replace the list with its own removed lines. A target
    // or source that is missing is not compared.
    if (to.present && from.present && to.device == from.device && to.inode == from.inode) {
        return {EINVAL};
    }
    FileError error;
    const std::unique_ptr<FilteredSource> source = OpenFilteredSource(sourcePath, error);
    if (!source) {
        return error;
    }
    return SaveRemovedLines(*source, removed, target, form, mode);
}

FileError SaveRemovedLines(const FilteredSource& source, const RemovedLines& removed,
                           const std::string& target, RemovedListForm form,
                           std::optional<mode_t> mode)
{
    const std::string_view content = source.text.content;
    const LineEnd lineEnd = removed.lineEnd();
    const std::string_view end = lineEnd == LineEnd::Lf ? "\n" : "\r\n";

    NewFile file;
    if (const FileError e = file.Create(target, mode)) {
        return e;
    }
    const std::string_view mark = ByteOrderMark(source.text.encoding);
    // The mark is appended raw, ahead of the UTF-16 sink, so it is not converted again.
    file.Append(mark.data(), mark.size());
    // The lines are UTF-8 or 8-bit text; a UTF-16 list gets them back in
    // UTF-16, converted into converted, which lives until the file is done.
    NewFileSink fileSink(file);
    std::deque<std::string> converted;
    Utf16Sink utf16(fileSink, source.text.encoding, converted);
    LineSink& sink = IsUtf16(source.text.encoding) ? static_cast<LineSink&>(utf16) : fileSink;
    TextStore texts;
    std::vector<RemovedLine> numbered;
    if (form == RemovedListForm::Numbered) {
        numbered = removed.Numbered(content);
        sink.Append(kNumberedHeader.data(), kNumberedHeader.size());
        sink.Append(end.data(), end.size());
    }
    uint64_t line = 1;
    size_t start = content.empty() ? std::string_view::npos : 0;
    for (size_t i = 0; i < removed.size(); ++i) {
        const RemovedAt& r = removed[i];
        while (line < r.line && start != std::string_view::npos) {
            start = NextLineStart(content, start, lineEnd);
            ++line;
        }
        // Running out of lines before r.line means the text is shorter than what was recorded.
        if (start == std::string_view::npos || start >= content.size()) {
            file.Discard();
            return {ESTALE};
        }
        const size_t next = NextLineStart(content, start, lineEnd);
        if (form == RemovedListForm::Numbered) {
            std::string prefix = std::to_string(r.line) + ";";
            if (numbered[i].keptLine != 0) {
                prefix += std::to_string(numbered[i].keptLine);
            }
            prefix += ";";
            sink.Append(texts.Add(prefix), prefix.size());
        }
        // The line with its own line end; the last one gets the list's.
        if (next != std::string_view::npos) {
            sink.Append(content.data() + start, next - start);
        } else {
            // The content's last line has no end of its own, so it gets the list's, and every
            // saved line ends with one.
            sink.Append(content.data() + start, content.size() - start);
            sink.Append(end.data(), end.size());
        }
        start = next;
        ++line;
    }
    if (source.file.cut()) {
        // Cut short by another program while it was read: zeros, not lines.
        file.Discard();
        return {ESTALE};
    }
    return file.Commit();
}

bool NamesListOrBackup(const std::string& target, const std::string& path)
{
    const std::string backup = BackupPathOf(path);
    // Equal spellings are checked first, which also catches a backup that does not exist yet; then
    // device and inode catch links.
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

std::optional<mode_t> RemovedListMode(const std::string& path)
{
    struct stat st
    {
    };
    if (sys::Current().stat(path.c_str(), &st) != 0) {
        return std::nullopt;
    }
    // The list's permission bits plus owner write: for example, 0444 gives 0644. The result is
    // empty when stat fails, as for a list that is gone.
    return (st.st_mode & 0777) | S_IWUSR;
}

} // namespace lk
