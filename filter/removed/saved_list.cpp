/*
 * Writes the lines a run removed into a list file. The source list is mapped and decoded again as
 * the run read it. WriteRemovedLines then walks the content forward once, to each removed line's
 * number, and copies that line; in the Numbered form it puts the line's number and its kept line's
 * number in front. SaveRemovedLines refuses a target that is the source file itself and hands the
 * writing to SaveListFile. PlaceOf and NamesListOrBackup compare resolved paths, then device and
 * inode, to tell whether a target names the list or its backup.
 */
#include "filter/removed/saved_list.hpp"

#include "filter/backup/file_identity.hpp"
#include "filter/backup/writeback.hpp"
#include "filter/lines/encoding.hpp"
#include "filter/removed/line_index.hpp"
#include "filter/removed/target_file.hpp"
#include "filter/removed/text_store.hpp"
#include "kobaltsammlung/held_file.hpp"
#include "kobaltsammlung/sys.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <vector>

namespace lk {
namespace {

// The file's bytes prepared as the run prepared them, but without a scan of
// the layout: the removed lines know their line end.
std::unique_ptr<FilteredSource> Prepared(MapResult mapped, FileError& error)
{
    if (mapped.error) {
        error = mapped.error;
        return nullptr;
    }
    auto source = std::make_unique<FilteredSource>();
    source->file = std::move(mapped.file);
    ListText& text = source->text;
    const std::string_view bytes = source->file.view();
    text.encoding = DetectEncoding(bytes);
    // Bytes that DetectEncoding takes for no text at all are refused with EILSEQ.
    if (text.encoding == ListEncoding::NotText) {
        error = {EILSEQ};
        return nullptr;
    }
    text.content = bytes.substr(ByteOrderMark(text.encoding).size());
    if (IsUtf16(text.encoding)) {
        try {
            // The UTF-8 form lives in text.transcoded inside the source, and content then views
            // it, so the source must outlive every use of content.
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

} // namespace

std::string PlaceOf(const std::string& path)
{
    int error = 0;
    const std::string file = FollowLinks(path, error);
    // Only the folder is resolved, after the file's own links are followed; if that fails, the
    // followed path is returned as it is.
    char* folder = ::realpath(FolderOf(file).c_str(), nullptr);
    if (folder == nullptr) {
        return file;
    }
    std::string place = folder;
    std::free(folder);
    // realpath of the root ends in '/', so no second slash is added before the base name.
    if (place.back() != '/') {
        place += '/';
    }
    return place + std::string(BaseName(file));
}

std::unique_ptr<FilteredSource> OpenFilteredSource(const std::string& path, FileError& error)
{
    return Prepared(MapWholeFile(path), error);
}

std::unique_ptr<FilteredSource> OpenFilteredSource(int fd, FileError& error)
{
    return Prepared(MapOpenFile(fd), error);
}

RemovedListAccess RemovedListAccessOf(const struct stat& list)
{
    // Keeps the list's permission bits and group, and always adds write for the owner.
    return {static_cast<mode_t>((list.st_mode & 0777) | S_IWUSR), list.st_gid};
}

std::optional<RemovedListAccess> RemovedListAccessOf(const std::string& path)
{
    struct stat st = {};
    if (sys::Current().stat(path.c_str(), &st) != 0) {
        return std::nullopt;
    }
    return RemovedListAccessOf(st);
}

FileError SaveRemovedLines(const std::string& sourcePath, const RemovedLines& removed,
                           const std::string& target, RemovedListForm form,
                           std::optional<RemovedListAccess> access)
{
    const FileIdentity from = IdentityOf(sourcePath);
    const FileIdentity to = IdentityOf(target);
    // The target already exists as the very file being read; writing it would destroy the source
    // before its lines are copied.
    if (to.present && from.present && to.device == from.device && to.inode == from.inode) {
        return {EINVAL};
    }
    FileError error;
    const std::unique_ptr<FilteredSource> source = OpenFilteredSource(sourcePath, error);
    if (!source) {
        return error;
    }
    return SaveRemovedLines(*source, removed, target, form, access);
}

FileError SaveRemovedLines(const FilteredSource& source, const RemovedLines& removed,
                           const std::string& target, RemovedListForm form,
                           std::optional<RemovedListAccess> access)
{
    return SaveListFile(
        LookAtTarget(target), source,
        [&](LineSink& sink, const std::function<FileError()>& finish) {
            return WriteRemovedLines(source.text, removed, form, sink, finish);
        },
        access);
}

FileError WriteRemovedLines(const ListText& text, const RemovedLines& removed, RemovedListForm form,
                            LineSink& out, const std::function<FileError()>& finish)
{
    const std::string_view content = text.content;
    const LineEnd lineEnd = removed.lineEnd();
    const std::string_view end = LineEndBytes(lineEnd);

    const std::string_view mark = ByteOrderMark(text.encoding);
    out.Append(mark.data(), mark.size());
    // The lines are UTF-8 or 8-bit text; a UTF-16 list gets them back in
    // UTF-16, converted into converted, which lives until the file is done.
    std::deque<std::string> converted;
    Utf16Sink utf16(out, text.encoding, converted);
    // The mark went straight to out; the lines pass through utf16 only for a UTF-16 list, which
    // converts them back from UTF-8.
    LineSink& sink = IsUtf16(text.encoding) ? static_cast<LineSink&>(utf16) : out;
    TextStore texts;
    std::vector<RemovedLine> numbered;
    if (form == RemovedListForm::Numbered) {
        // Numbered sorts back by line number, the order in which the walk added the lines, so
        // numbered[i] belongs to removed[i].
        numbered = removed.Numbered(content);
        sink.Append(kNumberedHeader.data(), kNumberedHeader.size());
        sink.Append(end.data(), end.size());
    }
    uint64_t line = 1;
    // line and start mark the line the cursor is on; empty content starts at npos, so any removed
    // line fails below.
    size_t start = content.empty() ? std::string_view::npos : 0;
    for (size_t i = 0; i < removed.size(); ++i) {
        const RemovedAt& r = removed[i];
        while (line < r.line && start != std::string_view::npos) {
            start = NextLineStart(content, start, lineEnd);
            ++line;
        }
        // The content holds fewer lines than the record names, or only the empty piece after the
        // last line end, so it has changed since the run.
        if (start == std::string_view::npos || start >= content.size()) {
            return {ESTALE};
        }
        const size_t next = NextLineStart(content, start, lineEnd);
        if (form == RemovedListForm::Numbered) {
            std::string prefix = std::to_string(r.line) + ";";
            if (numbered[i].otherList != 0) {
                // Found in an other list: its name and the line there.
                prefix += removed.otherLists()[numbered[i].otherList - 1] + ":" +
                          std::to_string(numbered[i].keptLine);
            } else if (numbered[i].keptLine != 0) {
                prefix += std::to_string(numbered[i].keptLine);
            }
            prefix += ";";
            // Appended from the copy texts.Add returns rather than from prefix, which ends with
            // this iteration.
            sink.Append(texts.Add(prefix), prefix.size());
        }
        // The line with its own line end; the last one gets the list's.
        if (next != std::string_view::npos) {
            sink.Append(content.data() + start, next - start);
        } else {
            sink.Append(content.data() + start, content.size() - start);
            // The file's last line has no end of its own, so the list's line end is added to keep
            // every written line ended.
            sink.Append(end.data(), end.size());
        }
        // next is already the following line's start, so the cursor moves one line without
        // searching again.
        start = next;
        ++line;
    }
    return finish();
}

bool NamesListOrBackup(const std::string& target, const std::string& path)
{
    // The backup lies beside the list's own file, wherever its links lead.
    const std::string list = PlaceOf(path);
    const std::string backup = BackupPathOf(list);
    const std::string place = PlaceOf(target);
    // Both sides are resolved first, so a symbolic link to the list or its backup matches here.
    if (place == list || place == backup) {
        return true;
    }
    // Another name of either file: a hard link, a folder mounted twice.
    const sys::Ops& os = sys::Current();
    struct stat t = {};
    if (os.stat(target.c_str(), &t) != 0) {
        // A target that does not exist yet is neither file.
        return false;
    }
    for (const std::string& other : {list, backup}) {
        struct stat o = {};
        if (os.stat(other.c_str(), &o) == 0 && o.st_dev == t.st_dev && o.st_ino == t.st_ino) {
            return true;
        }
    }
    return false;
}

} // namespace lk
