/*
 * Stores a user's mark as a binary record and in ini form, where the binary reader must take the
 * fields in the order the writer put them.
 */
#include "charts/MarkElement.h"

#include "core/IniFile.h"

namespace altivue {

void MarkElement::writeBinary(ByteWriter& out) {
    out.s32(MARK);
    writePosition(out);
    writeText(out, name);
    writeText(out, remark);
}

void MarkElement::readBinary(ByteReader& in) {
    readPosition(in);
    name = readText(in);
    remark = readText(in);
}

void MarkElement::readIni(IniFile& ini) {
    readIniPosition(ini);
    remark = iniText(ini, "Rem");
    name = iniText(ini, "Name");
}

void MarkElement::writeIni(IniFile& ini) {
    writeIniPosition(ini);
    setIniValue(ini, "Rem", remark);
    setIniValue(ini, "Name", name);
    setIniValue(ini, "Type", "MARK");
}

// A mark read from neither form is thus called "unnamed" and lies at 0, 0.
void MarkElement::reset() {
    longitude = 0;
    latitude = 0;
    name = "unnamed";
    remark.clear();
}

// With the type, a mark named "HOME" reads "HOME - Mark".
std::string MarkElement::getDisplayName(bool withType, bool) {
    return withType ? name + " - Mark" : name;
}

}  // namespace altivue
