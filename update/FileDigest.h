#pragma once
// The MD5 digests that package descriptions give for their files (CheckSums), computed by OpenSSL.

#include <string>

namespace altivue {

// The entry in lower case when it is an MD5 digest (32 hex digits), otherwise empty: servers also send
// entries that are no digest, which then say nothing about the file.
std::string md5EntryOf(const std::string& checkSum);

// The MD5 digest of the file's bytes in lower-case hex; empty when the file cannot be read, with the
// system's reason in why.
std::string md5OfFile(const std::string& path, std::string& why);

}  // namespace altivue
