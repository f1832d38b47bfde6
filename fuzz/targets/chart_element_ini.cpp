// Ini forms of custom chart elements over any text, as a file of the customElements folder is read: the first
// byte picks the type, the rest is the file. Counts in the file never outrun what it holds, and the form an
// element writes reads back to an element writing the same form.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ChartFuzzSupport.h"
#include "core/IniFile.h"

using namespace altivue;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    IniFile ini;
    ini.parseText(text.c_str());
    std::unique_ptr<IChartElement> element = fuzz::makeChartElement(data[0]);
    element->readIni(ini);
    fuzz::exerciseChartElement(*element);

    const std::string written = element->toIniText();
    IniFile form;
    form.parseText(written.c_str());
    std::unique_ptr<IChartElement> copy = fuzz::makeChartElement(data[0]);
    copy->readIni(form);
    fuzz::require(copy->toIniText() == written, "a written form reads back to the same form");
    return 0;
}
