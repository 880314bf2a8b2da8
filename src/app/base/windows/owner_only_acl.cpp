/*
 * Builds one access list with full control for the process's user, SYSTEM and the Administrators,
 * and puts it on a file or directory as its whole access list. SIDs and the finished list travel
 * as byte vectors that own their memory, so nothing handed to a caller points into a Windows
 * buffer. An empty vector stands for failure all the way up, until protect() turns it into the
 * error text it returns. isProtected() reads the state back from the path itself.
 */
#include "owner_only_acl.h"

#include <windows.h>

#include <aclapi.h>

#include <memory>
#include <vector>

namespace owneronly
{
namespace
{
// Deleter for buffers that Windows allocates and expects back through LocalFree, here the ACL and
// the security descriptor.
struct LocalFreer {
    void operator()(void *memory) const { LocalFree(memory); }
};

std::string systemError(const char *what, DWORD code)
{
    return std::string(what) + " failed with error " + std::to_string(code);
}

// This process's user's SID, as its token names it. The SID is copied out of the token's
// answer, which points into its own buffer: a copy of that buffer would point into freed memory.
std::vector<unsigned char> currentUser()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return {};
    }
    DWORD size = 0;
    // Asked without a buffer, the call fails but stores the needed size; its result is ignored and
    // a size still at 0 is caught below.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    const bool read = size > 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
    CloseHandle(token);
    if (!read) {
        return {};
    }
    PSID sid = reinterpret_cast<const TOKEN_USER *>(buffer.data())->User.Sid;
    const auto *bytes = static_cast<const unsigned char *>(sid);
    // A SID is one flat block, so copying GetLengthSid bytes gives a complete one that outlives
    // `buffer`.
    return std::vector<unsigned char>(bytes, bytes + GetLengthSid(sid));
}

std::vector<unsigned char> wellKnown(WELL_KNOWN_SID_TYPE type)
{
    // Large enough for any SID; the call writes back the length used, to which the vector is then
    // cut.
    DWORD size = SECURITY_MAX_SID_SIZE;
    std::vector<unsigned char> sid(size);
    if (!CreateWellKnownSid(type, nullptr, sid.data(), &size)) {
        return {};
    }
    sid.resize(size);
    return sid;
}

// The entry keeps the pointer and does not copy the SID, so the SID's bytes must stay alive until
// the ACL has been built. With the form set to SID, ptstrName carries that pointer instead of a
// name.
EXPLICIT_ACCESS_W fullControl(PSID sid, bool directory)
{
    EXPLICIT_ACCESS_W access {};
    access.grfAccessPermissions = GENERIC_ALL;
    access.grfAccessMode = SET_ACCESS;
    access.grfInheritance = directory ? SUB_CONTAINERS_AND_OBJECTS_INHERIT : NO_INHERITANCE;
    access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    access.Trustee.TrusteeType = TRUSTEE_IS_UNKNOWN;
    access.Trustee.ptstrName = static_cast<LPWSTR>(sid);
    return access;
}
} // namespace

std::vector<unsigned char> accessList(bool directory, std::string *error)
{
    const std::vector<unsigned char> user = currentUser();
    const std::vector<unsigned char> system = wellKnown(WinLocalSystemSid);
    const std::vector<unsigned char> administrators = wellKnown(WinBuiltinAdministratorsSid);
    if (user.empty() || system.empty() || administrators.empty()) {
        *error = systemError("reading the account SIDs", GetLastError());
        return {};
    }
    EXPLICIT_ACCESS_W entries[] = {
        fullControl(const_cast<unsigned char *>(user.data()), directory),
        fullControl(const_cast<unsigned char *>(system.data()), directory),
        fullControl(const_cast<unsigned char *>(administrators.data()), directory),
    };
    PACL raw = nullptr;
    // No old list is passed in, so the result holds these three entries and nothing merged from
    // elsewhere.
    const DWORD built = SetEntriesInAclW(3, entries, nullptr, &raw);
    if (built != ERROR_SUCCESS) {
        *error = systemError("SetEntriesInAclW", built);
        return {};
    }
    const std::unique_ptr<ACL, LocalFreer> acl(raw);
    const auto *bytes = reinterpret_cast<const unsigned char *>(raw);
    // AclSize counts the header and the entries together; the bytes are copied before `acl`
    // releases the original on return.
    return std::vector<unsigned char>(bytes, bytes + raw->AclSize);
}

std::string protect(const std::wstring &path, bool directory)
{
    std::string error;
    // Built before the path is touched, so a failure here leaves its present access as it was.
    std::vector<unsigned char> acl = accessList(directory, &error);
    if (acl.empty()) {
        return error;
    }
    // PROTECTED: nothing is inherited from the folder above, whatever it allows.
    const DWORD set = SetNamedSecurityInfoW(const_cast<wchar_t *>(path.c_str()), SE_FILE_OBJECT,
        DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr,
        reinterpret_cast<PACL>(acl.data()), nullptr);
    if (set != ERROR_SUCCESS) {
        return systemError("SetNamedSecurityInfoW", set);
    }
    return {};
}

// Looks at the protected flag alone, not at which accounts the entries name. A path whose security
// cannot be read counts as not protected.
bool isProtected(const std::wstring &path)
{
    PSECURITY_DESCRIPTOR raw = nullptr;
    PACL dacl = nullptr;
    if (GetNamedSecurityInfoW(
            path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr, &raw)
        != ERROR_SUCCESS) {
        return false;
    }
    // `dacl` points into this descriptor, so it is freed only after the checks below.
    const std::unique_ptr<void, LocalFreer> descriptor(raw);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    return dacl != nullptr && GetSecurityDescriptorControl(raw, &control, &revision)
        && (control & SE_DACL_PROTECTED) != 0;
}
} // namespace owneronly
