// A scratch folder for one test, removed with everything in it afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <sys/stat.h>

namespace lk::test {

class TempDir
{
public:
    TempDir()
    {
        // mkdtemp swaps the trailing six X characters in place for a unique suffix and creates the
        // folder, so the string must stay writable and end in those X's.
        std::string pattern =
            (std::filesystem::temp_directory_path() / "listenkamm-test-XXXXXX").string();
        // Throwing here means no object exists, so the destructor never runs on an empty path.
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        path_ = pattern;
    }
    ~TempDir()
    {
        // The error_code overloads keep the destructor from throwing; entries it cannot reach are
        // skipped.
        std::error_code ec;
        // Undo permission changes a test made, so everything can be removed.
        for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            // Links are left alone so chmod never follows one to a target outside the folder.
            if (!it->is_symlink(ec)) {
                ::chmod(it->path().c_str(), 0700);
            }
        }
        ::chmod(path_.c_str(), 0700);
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

    std::string write(const std::string& name, const std::string& bytes) const
    {
        const std::string p = file(name);
        // The stream closes and flushes when out leaves scope, before the path returns.
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out << bytes;
        return p;
    }

    static std::string read(const std::string& p)
    {
        std::ifstream in(p, std::ios::binary);
        // A missing file yields an empty string, not an error.
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    static bool exists(const std::string& p)
    {
        struct stat st = {};
        // lstat counts a dangling link as present.
        return ::lstat(p.c_str(), &st) == 0;
    }

    // Names in the folder, for checks that nothing stray was left behind.
    size_t entryCount() const
    {
        size_t n = 0;
        // Only top-level names count, without "." or "..".
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(path_)) {
            ++n;
        }
        return n;
    }

private:
    std::string path_;
};

} // namespace lk::test
