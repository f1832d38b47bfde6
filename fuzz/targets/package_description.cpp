// A package description from the update server: only the keys the update reads are kept, a description is
// refused unless its lists agree, and a CheckSums entry is an MD5 digest exactly when it is 32 hex digits.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "core/IniFile.h"
#include "update/FileDigest.h"
#include "update/PackageDescription.h"

using namespace altivue;

namespace {

bool isHexDigits(const std::string& text) {
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const PackageDescription package = PackageDescription::fromIni(filterServerDescription(text));
    const std::string refused = package.checkForDownload();
    if (refused.empty()) {
        fuzz::require(!package.fileNames.empty(), "an accepted description has files");
        fuzz::require(package.checkSums.size() == package.fileNames.size(), "one CheckSums entry per file");
        fuzz::require(!package.mirrors.empty() && package.mirrorPrefixes.size() == package.mirrors.size(),
                      "a mirror with its prefix");
    }
    for (const std::string& entry : package.checkSums) {
        const std::string md5 = md5EntryOf(entry);
        const bool digest = entry.size() == 32 && isHexDigits(entry);
        fuzz::require(md5.empty() != digest, "an entry is a digest exactly when it is 32 hex digits");
        for (std::size_t i = 0; i < md5.size(); ++i)
            fuzz::require(md5[i] == std::tolower(static_cast<unsigned char>(entry[i])), "the digest in lower case");
    }
    return 0;
}
