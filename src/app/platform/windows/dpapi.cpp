/*
 * Encrypts strings with the Windows data protection calls and carries the binary result as base64
 * text. protect encrypts and then encodes; unprotect decodes and then decrypts. A failure at any
 * step gives an empty optional, and output buffers that Windows allocates are released here with
 * LocalFree.
 */
#include "dpapi.h"

#include <windows.h>

#include <wincrypt.h>

#include <vector>

namespace
{
std::optional<std::string> toBase64(const BYTE *data, DWORD size)
{
    DWORD length = 0;
    const DWORD flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
    // With no buffer, the call only reports the length needed, including the terminating null.
    if (!CryptBinaryToStringA(data, size, flags, nullptr, &length)) {
        return std::nullopt;
    }
    std::string text(length, '\0');
    if (!CryptBinaryToStringA(data, size, flags, text.data(), &length)) {
        return std::nullopt;
    }
    // The second call sets the length without the null: 3 bytes need 5 characters at first and
    // leave 4 here.
    text.resize(length);
    return text;
}

std::optional<std::vector<BYTE>> fromBase64(const std::string &text)
{
    DWORD size = 0;
    if (!CryptStringToBinaryA(
            text.c_str(), static_cast<DWORD>(text.size()), CRYPT_STRING_BASE64, nullptr, &size, nullptr, nullptr)) {
        return std::nullopt;
    }
    std::vector<BYTE> bytes(size);
    if (!CryptStringToBinaryA(text.c_str(), static_cast<DWORD>(text.size()), CRYPT_STRING_BASE64, bytes.data(), &size,
            nullptr, nullptr)) {
        return std::nullopt;
    }
    bytes.resize(size);
    return bytes;
}
} // namespace

std::optional<std::string> dpapi::protect(const std::string &plain)
{
    DATA_BLOB in { static_cast<DWORD>(plain.size()), reinterpret_cast<BYTE *>(const_cast<char *>(plain.data())) };
    DATA_BLOB out {};
    // With UI forbidden, the call fails instead of showing a prompt.
    if (!CryptProtectData(&in, L"kelmar", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
        return std::nullopt;
    }
    auto text = toBase64(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return text;
}

std::optional<std::string> dpapi::unprotect(const std::string &base64Blob)
{
    auto bytes = fromBase64(base64Blob);
    if (!bytes) {
        return std::nullopt;
    }
    DATA_BLOB in { static_cast<DWORD>(bytes->size()), bytes->data() };
    DATA_BLOB out {};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
        return std::nullopt;
    }
    // Built from pointer and length because the decrypted bytes are not null-terminated.
    std::string plain(reinterpret_cast<const char *>(out.pbData), out.cbData);
    LocalFree(out.pbData);
    return plain;
}
