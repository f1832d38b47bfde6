// The ini parser over any bytes, as a file is read: the store it builds writes a text that parses back to the
// same store.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "core/IniFile.h"

using namespace altivue;

namespace {

IniFile parseBytes(const char* data, std::size_t size) {
    IniFile ini;
    IniParser parser;
    for (std::size_t i = 0; i < size; ++i) {
        if (parser.feed(data[i])) ini.setValue(parser.section(), parser.key(), parser.value());
    }
    if (parser.feed('\n')) ini.setValue(parser.section(), parser.key(), parser.value());
    return ini;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const IniFile ini = parseBytes(reinterpret_cast<const char*>(data), size);
    const std::string text = ini.toString();
    fuzz::require(parseBytes(text.data(), text.size()) == ini, "written text parses back to the same store");

    std::size_t keys = 0;
    for (auto it = ini.createSectionIterator(); it->isValid(); it->nextSection()) {
        for (; it->isKeyValid(); it->nextKey()) {
            fuzz::require(ini.hasKey(it->getSectionName(), it->getKey()), "iterated key present");
            ++keys;
        }
    }
    std::size_t stored = 0;
    for (const auto& section : ini.getSections()) stored += section.second.size();
    fuzz::require(keys == stored, "iterator visits every key");
    return 0;
}
