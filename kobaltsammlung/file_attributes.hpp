// Giving a new file the attributes of the file it replaces.
#pragma once

namespace lk {

// Gives the file open as `to` (a new file of the running user) the owner,
// group, permission bits, access ACL and extended attributes of the file open
// as `from`, as a careful in-place editor does:
// - owner and group as far as the user may set them: root keeps both, any
//   user the group when a member of it. An owner that cannot be kept leaves
//   the new file to the user, without a set-user-ID bit. A group that cannot
//   be kept gets no rights at all (nor the set-group-ID bit), so nobody of the
//   user's group gains access the list did not give them;
// - the permission bits exactly (a read-only list gives a read-only file);
// - the ACL, and the user.* attributes; security.* and trusted.* where the
//   user may set them. File capabilities are never carried over to new content.
// Returns 0, or the errno of a failure that would leave the new file unlike
// the list in who may read or change it.
int CopyAttributes(int from, int to);

} // namespace lk
