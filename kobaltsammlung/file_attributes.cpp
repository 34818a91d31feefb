#include "file_attributes.hpp"

#include "sys.hpp"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <vector>

namespace lk {
namespace {

constexpr std::string_view kAccessAcl = "system.posix_acl_access";

// The kernel's form of an ACL: a 4-byte version, then entries of a 2-byte
// tag, 2-byte permissions and a 4-byte id, all little-endian.
constexpr size_t kAclHeader = 4;
constexpr size_t kAclEntry = 8;
constexpr uint16_t kAclGroupObject = 0x04;

// Takes every right from the owning group's entry of an ACL.
void ClearOwningGroup(std::string& acl)
{
    for (size_t at = kAclHeader; at + kAclEntry <= acl.size(); at += kAclEntry) {
        const auto tag = static_cast<uint16_t>(static_cast<unsigned char>(acl[at]) |
                                               static_cast<unsigned char>(acl[at + 1]) << 8);
        if (tag == kAclGroupObject) {
            acl[at + 2] = 0;
            acl[at + 3] = 0;
        }
    }
}

// The names of a file's extended attributes; empty when it has none or the
// file system keeps none.
std::vector<std::string> AttributeNames(int fd)
{
    std::vector<std::string> names;
    std::string list;
    for (int attempt = 0; attempt < 5; ++attempt) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size <= 0) {
            return names;
        }
        list.resize(static_cast<size_t>(size));
        const ssize_t got = ::flistxattr(fd, list.data(), list.size());
        if (got >= 0) {
            list.resize(static_cast<size_t>(got));
            break;
        }
        if (errno != ERANGE) {
            return names;
        }
        list.clear();
    }
    for (size_t at = 0; at < list.size();) {
        const size_t end = list.find('\0', at);
        names.emplace_back(list, at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? list.size() : end + 1;
    }
    return names;
}

// The value of one attribute, or nothing when it went meanwhile.
bool AttributeValue(int fd, const std::string& name, std::string& value)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        const ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0);
        if (size < 0) {
            return false;
        }
        value.resize(static_cast<size_t>(size));
        const ssize_t got = ::fgetxattr(fd, name.c_str(), value.data(), value.size());
        if (got >= 0) {
            value.resize(static_cast<size_t>(got));
            return true;
        }
        if (errno != ERANGE) {
            return false;
        }
    }
    return false;
}

enum class Need
{
    Skip,     // never copied
    Must,     // a failure is reported
    IfAllowed // copied where the user may
};

Need NeedOf(std::string_view name)
{
    if (name == kAccessAcl || name.starts_with("user.")) {
        return Need::Must;
    }
    if (name == "security.capability") {
        return Need::Skip;
    }
    if (name.starts_with("security.") || name.starts_with("trusted.")) {
        return Need::IfAllowed;
    }
    return Need::Skip; // other system.* names belong to the file system
}

// Copies the ACL alone, or every attribute but the ACL. The others go first,
// while the new file is still writable (user.* needs that); the ACL goes
// after the permission bits, which would change its mask.
int CopyExtendedAttributes(int from, int to, bool acl, bool groupKept)
{
    std::string value;
    for (const std::string& name : AttributeNames(from)) {
        const Need need = NeedOf(name);
        if (need == Need::Skip || (name == kAccessAcl) != acl ||
            !AttributeValue(from, name, value)) {
            continue;
        }
        if (name == kAccessAcl && !groupKept) {
            ClearOwningGroup(value);
        }
        if (sys::Current().fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0 &&
            need == Need::Must) {
            return errno;
        }
    }
    return 0;
}

} // namespace

int CopyAttributes(int from, int to)
{
    const sys::Ops& os = sys::Current();
    struct stat list = {};
    struct stat made = {};
    if (os.fstat(from, &list) != 0 || os.fstat(to, &made) != 0) {
        return errno;
    }
    bool ownerKept = made.st_uid == list.st_uid;
    bool groupKept = made.st_gid == list.st_gid;
    if (!ownerKept || !groupKept) {
        if (os.fchown(to, list.st_uid, list.st_gid) == 0) {
            ownerKept = groupKept = true;
        } else if (!groupKept && os.fchown(to, static_cast<uid_t>(-1), list.st_gid) == 0) {
            groupKept = true;
        }
    }
    if (const int e = CopyExtendedAttributes(from, to, false, groupKept)) {
        return e;
    }
    mode_t mode = list.st_mode & 07777;
    if (!ownerKept) {
        mode &= ~mode_t{S_ISUID};
    }
    if (!groupKept) {
        mode &= ~mode_t{S_ISGID | S_IRWXG};
    }
    if (os.fchmod(to, mode) != 0) {
        return errno;
    }
    return CopyExtendedAttributes(from, to, true, groupKept);
}

} // namespace lk
