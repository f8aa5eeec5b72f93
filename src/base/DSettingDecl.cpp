/*
 * Turns the table's UTF-16 texts into QStrings, formats a declaration's default and bounds for
 * display, reads and writes the setting through the store's keys, and finds a declaration by a
 * typed key and name.
 */
#include "DSettingDecl.h"

using namespace Qt::StringLiterals;

QString DSettingDecl::text(std::u16string_view chars) {
    return QString::fromUtf16(chars.data(), static_cast<qsizetype>(chars.size()));
}

QString DSettingDecl::path() const {
    return text(key) + u'\\' + text(name);
}

QString DSettingDecl::defaultShown() const {
    if (builtInDefault)
        return u"built-in"_s;
    if (type == DSettingsStore::Type::String)
        return text(defaultText);
    if (hex)
        return u"0x"_s + QString::number(defaultNumber, 16).toUpper();
    return QString::number(defaultNumber);
}

QString DSettingDecl::boundsShown() const {
    // A dword bounded by 0 and 0xFFFFFFFF takes any value, so it has no bounds text; QueryTimeout
    // gives "1 to 3600" and WhoisPerServer gives "0 to 1000, 0: no limit".
    if (type != DSettingsStore::Type::Dword || (min == 0 && max == 0xFFFFFFFFu))
        return {};
    QString shown = u"%1 to %2"_s.arg(min).arg(max);
    if (!zeroMeans.empty())
        shown += u", 0: "_s + text(zeroMeans);
    return shown;
}

quint32 DSettingDecl::readDword(DSettingsStore& settings) const {
    // Opened without creating, so a missing key gives a handle with no store, whose read returns
    // the default.
    return settings.openKey(text(key), false).readDword(text(name), defaultNumber, min, max);
}

quint32 DSettingDecl::readStoredDword(DSettingsStore& settings) const {
    return settings.openKey(text(key), false).readDword(text(name), defaultNumber);
}

QString DSettingDecl::readString(DSettingsStore& settings) const {
    return settings.openKey(text(key), false).readString(text(name), text(defaultText));
}

void DSettingDecl::writeDword(DSettingsStore& settings, quint32 value) const {
    settings.openKey(text(key)).writeDword(text(name), value);
}

const DSettingDecl* findSettingDecl(QStringView key, QStringView name) {
    // A linear scan in table order: the first entry whose key and name match, ignoring case, is
    // returned, or null if none does.
    for (const DSettingDecl& decl : kSettingDecls) {
        if (key.compare(DSettingDecl::text(decl.key), Qt::CaseInsensitive) == 0 &&
            name.compare(DSettingDecl::text(decl.name), Qt::CaseInsensitive) == 0)
            return &decl;
    }
    return nullptr;
}
