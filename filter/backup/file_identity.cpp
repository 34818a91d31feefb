/*
 * Captures device, inode, size and modification time of a regular file, found by name without
 * following a link or taken from a given stat. Anything else yields the all-default identity,
 * which is not present.
 */
#include "filter/backup/file_identity.hpp"

#include "kobaltsammlung/sys.hpp"

#include <sys/stat.h>

namespace lk {

FileIdentity IdentityOf(const std::string& path)
{
    struct stat st = {};
    // lstat does not follow a final link, so a link or a failed lookup gives a non-present
    // identity.
    if (sys::Current().lstat(path.c_str(), &st) != 0) {
        return {};
    }
    return IdentityOf(st);
}

FileIdentity IdentityOf(const struct stat& st)
{
    FileIdentity identity;
    // Non-regular files return all zeros, so any two non-present identities compare equal.
    if (!S_ISREG(st.st_mode)) {
        return identity;
    }
    identity.present = true;
    identity.device = st.st_dev;
    identity.inode = st.st_ino;
    identity.size = static_cast<uint64_t>(st.st_size);
    identity.modifiedSeconds = st.st_mtim.tv_sec;
    identity.modifiedNanoseconds = st.st_mtim.tv_nsec;
    return identity;
}

} // namespace lk
