/*
 * Implements "config list", "config get" and "config set" over the settings tree. A setting name
 * is split at its last slash or backslash into a key and a value name. Values are shown as text
 * according to their type. "set" parses the text for the chosen type, holds a declared setting to
 * its declared type and DWORD bounds, checks host[:port] syntax for the server settings, and only
 * then creates the key, stores the value and saves the settings at once.
 */
#include "CliArgs.h"
#include "CliCommand.h"
#include "CliContext.h"
#include "base/DSettingDecl.h"
#include "base/HostPort.h"

using namespace Qt::StringLiterals;

namespace {

// "Options\LookUpType" is the value LookUpType of the key Options; a name without a key is a
// value directly under the root.
struct ValuePath {
    QString key;
    QString name;
};

// Examples: "Options/LookUpType" gives key "Options" and name "LookUpType"; "Timeout" has no
// separator (lastIndexOf is -1), so the key is empty and the whole text is the name; "Options\"
// has an empty name and is refused.
std::optional<ValuePath> splitValuePath(const QString& text) {
    QString path = text;
    path.replace(u'/', u'\\');
    const qsizetype slash = path.lastIndexOf(u'\\');
    ValuePath v{slash < 0 ? QString() : path.left(slash), path.mid(slash + 1)};
    if (v.name.trimmed().isEmpty())
        return std::nullopt;
    return v;
}

QString fullName(const QString& key, const QString& name) {
    return key.isEmpty() ? name : key + u'\\' + name;
}

// Binary values print as lowercase hex; QWORD values print signed.
QString valueText(const DSettingsStore::Value& v) {
    switch (v.type) {
        case DSettingsStore::Type::Dword:
            return QString::number(v.data.toUInt());
        case DSettingsStore::Type::Qword:
            return QString::number(v.data.toLongLong());
        case DSettingsStore::Type::String:
            return v.data.toString();
        case DSettingsStore::Type::Binary:
            return QString::fromLatin1(v.data.toByteArray().toHex());
    }
    return {};
}

// Decimal, or hexadecimal with 0x.
template <typename T>
std::optional<T> parseNumber(const QString& text) {
    bool ok = false;
    const QString t = text.trimmed();
    T value{};
    const bool hex = t.startsWith(u"0x"_s, Qt::CaseInsensitive);
    if constexpr (std::is_same_v<T, quint32>)
        value = hex ? t.mid(2).toUInt(&ok, 16) : t.toUInt(&ok, 10);
    else
        value = hex ? static_cast<qint64>(t.mid(2).toULongLong(&ok, 16)) : t.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

// KEY, TYPE, VALUE, then for a declared setting its DEFAULT and its RANGE. Every stored value
// is listed, then every declared setting that is not stored, with an empty VALUE.
int configList(CliContext& context) {
    DSettingsStore& settings = context.settings();
    QStringList keys = settings.keyPaths();
    // The empty key stands for the root, so root values are listed first.
    keys.prepend(QString());
    auto line = [&context](const QString& path, DSettingsStore::Type type, const QString& value,
                           const DSettingDecl* decl) {
        context.out() << path << u'\t' << DSettingsStore::typeName(type) << u'\t' << value << u'\t'
                      << (decl ? decl->defaultShown() : QString()) << u'\t'
                      << (decl ? decl->boundsShown() : QString()) << u'\n';
    };
    for (const QString& key : std::as_const(keys)) {
        for (const DSettingsStore::Value& v : settings.values(key))
            line(fullName(key, v.name), v.type, valueText(v), findSettingDecl(key, v.name));
    }
    for (const DSettingDecl& decl : kSettingDecls) {
        // A declared setting counts as stored when value() returns a value under its key and name.
        if (!settings.value(DSettingDecl::text(decl.key), DSettingDecl::text(decl.name)))
            line(decl.path(), decl.type, QString(), &decl);
    }
    return kExitOk;
}

int configGet(CliContext& context, const QString& text) {
    const auto path = splitValuePath(text);
    if (!path)
        return context.usage(u"malformed setting name \"%1\""_s.arg(text));
    const auto v = context.settings().value(path->key, path->name);
    if (!v)
        return context.fail(u"the setting %1 is not set"_s.arg(text));
    context.out() << valueText(*v) << u'\n';
    return kExitOk;
}

int configSet(CliContext& context, const QString& text, const QString& typeText,
              const QString& valueText) {
    const auto path = splitValuePath(text);
    if (!path)
        return context.usage(u"malformed setting name \"%1\""_s.arg(text));
    // The type name is lowercased before lookup, so "DWORD" works like "dword".
    const auto type = DSettingsStore::typeFromName(typeText.toLower());
    if (!type)
        return context.usage(
            u"unknown type \"%1\" (dword, qword, string or binary)"_s.arg(typeText));
    QVariant data;
    switch (*type) {
        case DSettingsStore::Type::Dword: {
            const auto n = parseNumber<quint32>(valueText);
            if (!n)
                return context.usage(u"\"%1\" is not a 32-bit unsigned number"_s.arg(valueText));
            data = QVariant::fromValue(*n);
            break;
        }
        case DSettingsStore::Type::Qword: {
            const auto n = parseNumber<qint64>(valueText);
            if (!n)
                return context.usage(u"\"%1\" is not a 64-bit number"_s.arg(valueText));
            data = QVariant::fromValue(*n);
            break;
        }
        case DSettingsStore::Type::String:
            data = valueText;
            break;
        case DSettingsStore::Type::Binary: {
            const QByteArray hex = valueText.toLatin1();
            const QByteArray bytes = QByteArray::fromHex(hex);
            // Any character other than a hex digit makes the re-encoded bytes differ from the
            // lowercased input, and odd lengths are refused. For example, "A1" passes, "a1z"
            // fails, and an empty VALUE stores an empty block.
            if (hex.size() % 2 != 0 || bytes.toHex() != hex.toLower())
                return context.usage(u"\"%1\" is not a hexadecimal byte block"_s.arg(valueText));
            data = bytes;
            break;
        }
    }
    // A declared setting keeps its type and its bounds.
    if (const DSettingDecl* decl = findSettingDecl(path->key, path->name)) {
        // Only DWORDs have bounds checked; a declared setting given another type is refused before
        // its value is looked at.
        if (*type != decl->type)
            return context.usage(
                u"%1 is a %2 setting"_s.arg(decl->path(), DSettingsStore::typeName(decl->type)));
        if (*type == DSettingsStore::Type::Dword && !decl->inBounds(data.toUInt()))
            return context.usage(u"%1 must be from %2"_s.arg(decl->path(), decl->boundsShown()));
    }
    // Settings that name servers take "host" or "host:port" with a port from 1 to 65535.
    if (*type == DSettingsStore::Type::String) {
        static const QStringList servers = {
            u"Options\\FallbackWhoisServer"_s, u"Services\\GoogleRankHost"_s,
            u"Services\\AlexaHost"_s, u"Services\\AltavistaHost"_s, u"Services\\AllTheWebHost"_s};
        const QString name = fullName(path->key, path->name).replace(u'/', u'\\');
        QString error;
        // Options\DnsServers must always pass the list check. The single-server settings may be
        // set to blank text, which skips their check. Names are compared without regard to case.
        if (name.compare(u"Options\\DnsServers"_s, Qt::CaseInsensitive) == 0
                ? !checkHostPortList(valueText, &error)
                : servers.contains(name, Qt::CaseInsensitive) && !valueText.trimmed().isEmpty() &&
                      !checkHostPort(valueText, &error))
            return context.usage(error);
    }
    // The key is made only once the value is known to be good.
    const DSettingsKey key = context.settings().openKey(path->key);
    // openKey can still refuse a key path, which is reported as a malformed name.
    if (!key.isOpen())
        return context.usage(u"malformed setting name \"%1\""_s.arg(text));
    context.settings().setValue(key.path(), path->name, *type, data);
    // Saved at once. If the save fails, m_settingsFailed makes the save in finish() fail without a
    // second message.
    return context.saveSettings() ? kExitOk : kExitFailure;
}

}  // namespace

// The action and all remaining positionals are taken before args.finish(), so only unknown options
// are left for it to report.
int runConfigCommand(CliContext& context, CliArgs& args) {
    const auto action = args.takePositional();
    if (!action)
        return context.usage(u"config needs list, get or set"_s);
    const QStringList rest = args.takeRest();
    if (!args.finish())
        return context.usage(args.error());
    if (*action == u"list"_s) {
        if (!rest.isEmpty())
            return context.usage(u"config list takes no arguments"_s);
        return configList(context);
    }
    if (*action == u"get"_s) {
        if (rest.size() != 1)
            return context.usage(u"usage: config get KEY"_s);
        return configGet(context, rest.at(0));
    }
    if (*action == u"set"_s) {
        if (rest.size() != 3)
            return context.usage(u"usage: config set KEY TYPE VALUE"_s);
        return configSet(context, rest.at(0), rest.at(1), rest.at(2));
    }
    return context.usage(u"unknown config action \"%1\""_s.arg(*action));
}
