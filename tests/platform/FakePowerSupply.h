#pragma once
// A power-supply class folder in a temporary place, with supplies and attribute files a test writes.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace altivue::test {

class FakePowerSupply {
public:
    using Attributes = std::map<std::string, std::string>;

    explicit FakePowerSupply(const std::map<std::string, Attributes>& supplies = {}) {
        // A folder of its own: tests of other processes run at the same time (addresses repeat between them).
        std::string pattern = (std::filesystem::temp_directory_path() / "altivue-power-XXXXXX").string();
        if (::mkdtemp(pattern.data())) root_ = pattern;
        for (const auto& supply : supplies) {
            for (const auto& attribute : supply.second) write(supply.first, attribute.first, attribute.second);
        }
    }
    ~FakePowerSupply() {
        std::error_code ignored;
        if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
    }
    FakePowerSupply(const FakePowerSupply&) = delete;
    FakePowerSupply& operator=(const FakePowerSupply&) = delete;

    // Writes one attribute file as the kernel does: the value and a line end.
    void write(const std::string& supply, const std::string& attribute, const std::string& value) {
        if (root_.empty()) return;
        std::filesystem::create_directories(root_ / supply);
        std::ofstream(root_ / supply / attribute) << value << "\n";
    }
    std::string root() const { return root_.string(); }

private:
    std::filesystem::path root_;
};

}  // namespace altivue::test
