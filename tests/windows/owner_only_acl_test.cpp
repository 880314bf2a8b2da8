// The access list the owner-only helpers give the data folder and the secret files, under Wine:
// this user, SYSTEM and the Administrators, never Everyone, Users or Authenticated Users, and
// passed on to what lies below a folder. Wine (8.0) keeps no access list of its own for a
// file; it answers every query from the Unix mode bits, so what is set cannot be read back
// from the file here. The list is read back as built and handed to SetNamedSecurityInfoW,
// and the call that sets it is made on a real folder and a real file.
#include "app/base/windows/owner_only_acl.h"
#include "windows_support.h"

#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <set>

namespace
{
struct Entries {
    std::set<std::wstring> sids; // as S-1-... text
    bool allFullControl = true;
    bool allPassOn = true; // to the files and folders below
    bool nonePassOn = true;
};

Entries entriesOf(const std::vector<unsigned char> &bytes)
{
    Entries entries;
    auto *acl = reinterpret_cast<ACL *>(const_cast<unsigned char *>(bytes.data()));
    for (DWORD i = 0; i < acl->AceCount; ++i) {
        ACE_HEADER *header = nullptr;
        if (!GetAce(acl, i, reinterpret_cast<void **>(&header)) || header->AceType != ACCESS_ALLOWED_ACE_TYPE) {
            entries.sids.insert(L"(not an allowing entry)");
            continue;
        }
        auto *ace = reinterpret_cast<ACCESS_ALLOWED_ACE *>(header);
        wchar_t *text = nullptr;
        if (ConvertSidToStringSidW(reinterpret_cast<PSID>(&ace->SidStart), &text)) {
            entries.sids.insert(text);
            LocalFree(text);
        }
        GENERIC_MAPPING mapping { FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS };
        DWORD mask = ace->Mask;
        MapGenericMask(&mask, &mapping);
        entries.allFullControl = entries.allFullControl && (mask & FILE_ALL_ACCESS) == FILE_ALL_ACCESS;
        const BYTE passesOn = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;
        entries.allPassOn = entries.allPassOn && (header->AceFlags & passesOn) == passesOn;
        entries.nonePassOn = entries.nonePassOn && (header->AceFlags & passesOn) == 0;
    }
    return entries;
}

std::wstring currentUserSid()
{
    HANDLE token = nullptr;
    OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
    CloseHandle(token);
    wchar_t *text = nullptr;
    ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER *>(buffer.data())->User.Sid, &text);
    std::wstring sid = text ? text : L"";
    LocalFree(text);
    return sid;
}

const std::wstring kEveryone = L"S-1-1-0";
const std::wstring kUsers = L"S-1-5-32-545";
const std::wstring kAuthenticatedUsers = L"S-1-5-11";
const std::wstring kSystem = L"S-1-5-18";
const std::wstring kAdministrators = L"S-1-5-32-544";

bool writeFile(const std::wstring &path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD written = 0;
    WriteFile(file, "secret", 6, &written, nullptr);
    CloseHandle(file);
    return written == 6;
}

TEST(OwnerOnlyAcl, TheListNamesThisUserSystemAndTheAdministratorsAndNoOneElse)
{
    const std::set<std::wstring> owners { currentUserSid(), kSystem, kAdministrators };
    ASSERT_FALSE(currentUserSid().empty());
    for (const bool directory : { true, false }) {
        std::string error;
        const std::vector<unsigned char> list = owneronly::accessList(directory, &error);
        ASSERT_FALSE(list.empty()) << error;
        const Entries entries = entriesOf(list);
        EXPECT_EQ(entries.sids, owners) << directory;
        for (const std::wstring &stranger : { kEveryone, kUsers, kAuthenticatedUsers }) {
            EXPECT_FALSE(entries.sids.count(stranger)) << wintest::narrow(stranger);
        }
        EXPECT_TRUE(entries.allFullControl) << directory;
        if (directory) {
            EXPECT_TRUE(entries.allPassOn) << "what lies in the data folder, and what is made there, takes its list";
        } else {
            EXPECT_TRUE(entries.nonePassOn) << "a file passes nothing on";
        }
    }
}

TEST(OwnerOnlyAcl, ItIsSetOnAFolderAndAFileAndAMissingPathIsReported)
{
    const std::wstring folder = wintest::executableDirectory() + L"\\acl-data";
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring file = folder + L"\\kelmar.yaml";
    ASSERT_TRUE(writeFile(file));
    EXPECT_EQ(owneronly::protect(folder, true), "");
    EXPECT_EQ(owneronly::protect(file, false), "");
    EXPECT_NE(owneronly::protect(folder + L"\\missing", true), "");
    DeleteFileW(file.c_str());
    RemoveDirectoryW(folder.c_str());
}
} // namespace
