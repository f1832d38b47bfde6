/*
 * Brings a digest from a package description and one computed from a file into the same form,
 * lower-case hex, so the two can be compared as plain strings. Both functions return an empty
 * string when they have no digest, and md5OfFile also says why.
 */
#include "update/FileDigest.h"

#include <openssl/evp.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace altivue {

namespace {

constexpr std::size_t kMd5HexDigits = 32;

struct DigestContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
struct FileClose {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

std::string md5EntryOf(const std::string& checkSum) {
    if (checkSum.size() != kMd5HexDigits) return {};
    std::string lower;
    // A single character that is no hex digit rejects the whole entry.
    for (char c : checkSum) {
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return {};
        lower += c;
    }
    return lower;
}

std::string md5OfFile(const std::string& path, std::string& why) {
    why.clear();
    std::unique_ptr<std::FILE, FileClose> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        why = std::strerror(errno);
        return {};
    }
    std::unique_ptr<EVP_MD_CTX, DigestContextFree> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1) {
        why = "no MD5 digest available";
        return {};
    }
    // Reading in blocks keeps memory use constant, however large the file is.
    unsigned char buffer[65536];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0)
        if (EVP_DigestUpdate(context.get(), buffer, n) != 1) {
            why = "MD5 digest failed";
            return {};
        }
    // fread returns 0 at the end of the file and on an error alike; without this check, a
    // half-read file would get a digest.
    if (std::ferror(file.get())) {
        why = std::strerror(errno);
        return {};
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1) {
        why = "MD5 digest failed";
        return {};
    }
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: byte 0xA7 becomes "a7".
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 15];
    }
    return text;
}

}  // namespace altivue
