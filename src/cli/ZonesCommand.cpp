/*
 * Implements the "zones" command: list, add, remove, change, select or test the zones of the zone
 * table, plus a help action that prints the command's synopsis. runZonesCommand checks the action,
 * the options and the zone name before it opens the database; select reads its own arguments in
 * zonesSelect. Each change goes through ZoneTable, after which the table is reloaded and the zone
 * looked up again, so the printed result shows what was actually stored. Zone names carry a
 * leading dot and are compared without regard to case.
 */
#include "CliArgs.h"
#include "CliCommand.h"
#include "CliCommandTable.h"
#include "CliContext.h"
#include "TaskListPrinter.h"
#include "base/DSettingDecl.h"
#include "base/DSettingsStore.h"
#include "base/HostPort.h"
#include "lookup/DRdapBootstrap.h"
#include "storage/WhoisServerTable.h"
#include "storage/ZoneCheck.h"
#include "storage/ZoneTable.h"
#include "tasks/DZoneCheck.h"

using namespace Qt::StringLiterals;

namespace {

// A zone is written with its leading dot; "com" is taken as ".com".
std::optional<QString> zoneName(const QString& text) {
    const QString name = text.startsWith(u'.') ? text : u'.' + text;
    if (!isValidZoneName(name))
        return std::nullopt;
    return name;
}

// Reads hex after a 0x prefix in any case, and decimal otherwise, both after trimming. For
// example, "0xFF" gives 255. The range is inclusive, and text out of range or unparseable gives no
// value.
std::optional<int> parseInt(const QString& text, int min, int max) {
    bool ok = false;
    const QString t = text.trimmed();
    const qint64 value = t.startsWith(u"0x"_s, Qt::CaseInsensitive) ? t.mid(2).toLongLong(&ok, 16)
                                                                    : t.toLongLong(&ok, 10);
    if (!ok || value < min || value > max)
        return std::nullopt;
    return static_cast<int>(value);
}

// For example, 255 is shown as "0x0000FF": upper-case hex padded to six digits.
QString colourText(int colour) {
    return u"0x"_s + QString::number(colour, 16).toUpper().rightJustified(6, u'0');
}

// Returns a pointer into the table's current list. Callers find the zone again after each load()
// rather than keeping the pointer.
const Zone* findZone(const ZoneTable& table, const QString& name) {
    for (const Zone& z : table.zones()) {
        if (z.name_zone.compare(name, Qt::CaseInsensitive) == 0)
            return &z;
    }
    return nullptr;
}

// An unset field means the option was not given. Add then uses its default value, and change keeps
// the zone's current value.
struct ZoneOptions {
    std::optional<QString> server;
    std::optional<int> minLength;
    std::optional<int> colour;
    std::optional<int> selected;
    std::optional<QString> rdap;
};

// Reads --server, --rdap, --min-length, --colour and (when allowed) --selected; false with a
// usage error on a bad value.
bool takeZoneOptions(CliArgs& args, ZoneOptions& o, bool withSelected) {
    o.server = args.takeOption(u"--server"_s);
    QString serverError;
    if (o.server && !checkHostPort(*o.server, &serverError))
        args.setError(u"--server "_s + serverError);
    // An empty URL takes the zone's RDAP service away again.
    o.rdap = args.takeOption(u"--rdap"_s);
    // A blank value skips normalisation and is kept, which is how the RDAP URL gets cleared.
    if (o.rdap && !o.rdap->trimmed().isEmpty()) {
        const QString url = ZoneTable::normalisedRdapUrl(*o.rdap);
        if (url.isEmpty())
            args.setError(
                u"--rdap wants an http or https base URL, such as "
                u"https://rdap.example/"_s);
        else
            o.rdap = url;
    }
    if (const auto v = args.takeOption(u"--min-length"_s)) {
        o.minLength = parseInt(*v, 1, 63);
        if (!o.minLength)
            args.setError(u"--min-length wants a number from 1 to 63"_s);
    }
    if (const auto v = args.takeOption(u"--colour"_s)) {
        o.colour = parseInt(*v, 0, 0xFFFFFF);
        if (!o.colour)
            args.setError(u"--colour wants a colour 0x00BBGGRR (0 to 0xFFFFFF)"_s);
    }
    if (withSelected) {
        if (const auto v = args.takeOption(u"--selected"_s)) {
            o.selected = parseInt(*v, 0, 1);
            if (!o.selected)
                args.setError(u"--selected wants 0 or 1"_s);
        }
    }
    return !args.hasError();
}

int zonesList(CliContext& context, ZoneTable& table) {
    context.out() << u"id\tzone\twhois_server\tmin_length\tcolour\tselected\trdap_url\n"_s;
    for (const Zone& z : table.zones()) {
        context.out() << z.id << u'\t' << TaskListPrinter::visible(z.name_zone) << u'\t'
                      << TaskListPrinter::visible(z.whois_server) << u'\t' << z.min_length << u'\t'
                      << colourText(z.colour) << u'\t' << z.is_selected << u'\t'
                      << TaskListPrinter::visible(z.rdap_url) << u'\n';
    }
    return kExitOk;
}

int zonesAdd(CliContext& context, ZoneTable& table, const QString& name, const ZoneOptions& o) {
    if (findZone(table, name))
        return context.fail(u"the zone %1 is already in the list"_s.arg(name));
    // Missing options default to no WHOIS server, a minimum length of 1, colour 0xFFFFFF and
    // selected. The table assigns the id.
    table.addZone(Zone{0, name, o.server.value_or(QString()), o.minLength.value_or(1),
                       o.colour.value_or(0xFFFFFF), o.selected.value_or(1),
                       o.rdap.value_or(QString())});
    table.load();
    const Zone* added = findZone(table, name);
    if (!added)
        return context.fail(u"the zone %1 could not be stored"_s.arg(name));
    // An empty server is reported as the fallback, since such a zone uses the table's fallback
    // server.
    context.out() << u"Added zone %1 (WHOIS server %2, %3)\n"_s.arg(
        name, added->whois_server.isEmpty() ? u"the fallback"_s : added->whois_server,
        added->is_selected ? u"selected"_s : u"not selected"_s);
    return kExitOk;
}

int zonesRemove(CliContext& context, ZoneTable& table, const QString& name) {
    const Zone* zone = findZone(table, name);
    if (!zone)
        return context.fail(u"no zone %1 in the list"_s.arg(name));
    table.removeZone(*zone);
    table.load();
    if (findZone(table, name))
        return context.fail(u"the zone %1 could not be removed"_s.arg(name));
    context.out() << u"Removed zone %1\n"_s.arg(name);
    return kExitOk;
}

int zonesChange(CliContext& context, ZoneTable& table, const QString& name, const ZoneOptions& o) {
    const Zone* zone = findZone(table, name);
    if (!zone)
        return context.fail(u"no zone %1 in the list"_s.arg(name));
    // The stored zone is copied and only the given fields are overwritten, so fields that were not
    // given keep their values.
    Zone changed = *zone;
    changed.whois_server = o.server.value_or(changed.whois_server);
    changed.min_length = o.minLength.value_or(changed.min_length);
    changed.colour = o.colour.value_or(changed.colour);
    changed.rdap_url = o.rdap.value_or(changed.rdap_url);
    table.changeZone(changed);
    // Selection is stored by its own call after changeZone.
    if (o.selected)
        table.setSelection(changed.id, *o.selected);
    table.load();
    const Zone* now = findZone(table, name);
    if (!now)
        return context.fail(u"the zone %1 could not be changed"_s.arg(name));
    // One line with what the zone is now, the values given first.
    QStringList parts;
    // The parts show the values read back after the reload, in a fixed order regardless of the
    // order the options were given.
    if (o.server)
        parts << u"WHOIS server %1"_s.arg(now->whois_server);
    if (o.minLength)
        parts << u"minimum length %1"_s.arg(now->min_length);
    if (o.colour)
        parts << u"colour %1"_s.arg(colourText(now->colour));
    if (o.rdap)
        parts << (now->rdap_url.isEmpty() ? u"no RDAP URL"_s : u"RDAP %1"_s.arg(now->rdap_url));
    if (o.selected)
        parts << (now->is_selected ? u"selected"_s : u"not selected"_s);
    context.out() << (parts.isEmpty() ? u"Zone %1 left as it was\n"_s.arg(name)
                                      : u"Changed zone %1: %2\n"_s.arg(name, parts.join(u", "_s)));
    return kExitOk;
}

// Asks the zone's server about a random name and about nic.ZONE, as a lookup would, and says
// how each answer reads; fails when an answer could not be had.
int zonesTest(CliContext& context, DDatabase& db, ZoneTable& table, const QString& name) {
    const Zone* zone = findZone(table, name);
    if (!zone)
        return context.fail(u"no zone %1 in the list"_s.arg(name));
    DSettingsStore& settings = context.settings();
    // The lookup type comes from the Options settings and is passed to the check just as a lookup
    // would use it.
    const qint32 lookupType =
        static_cast<qint32>(settingDecl(u"Options", u"LookUpType").readDword(settings));
    DRdapBootstrap bootstrap(context.paths().dataDir);
    WhoisServerTable servers(db, WhoisServerDefaults::fromSettings(settings));
    servers.load();
    DZoneCheck check(*zone, table.fallbackServer(), lookupType,
                     QuerySettings::fromSettings(settings));
    check.setBootstrap(&bootstrap);
    check.setWhoisServers(&servers);
    bool failed = false;
    // Every answer is printed; any one that failed makes the exit code a failure.
    for (const DZoneCheck::Answer& answer : check.run()) {
        context.out() << DZoneCheck::describe(answer) << u'\n';
        failed = failed || answer.outcome == DZoneCheck::Answer::Outcome::Failed;
    }
    return failed ? kExitFailure : kExitOk;
}

// The selection as it is stored now, in one line.
int reportSelection(CliContext& context, ZoneTable& table) {
    // The table is reloaded first, so the report shows what was stored rather than what was asked
    // for.
    table.load();
    QStringList selected;
    for (const Zone& z : table.zones()) {
        if (z.is_selected)
            selected << z.name_zone;
    }
    context.out() << u"%1 of %2 zones selected%3\n"_s.arg(selected.size())
                         .arg(table.zones().size())
                         .arg(selected.isEmpty() ? QString() : u": "_s + selected.join(u' '));
    return kExitOk;
}

// "select ZONE..." selects exactly those zones; --all and --none every zone; --on and --off
// change only the zones named.
int zonesSelect(CliContext& context, ZoneTable& table, CliArgs& args) {
    const bool all = args.takeFlag(u"--all"_s);
    const bool none = args.takeFlag(u"--none"_s);
    const bool on = args.takeFlag(u"--on"_s);
    const bool off = args.takeFlag(u"--off"_s);
    const QStringList names = args.takeRest();
    if (!args.finish())
        return context.usage(args.error());
    // At most one mode flag is allowed.
    if (int(all) + int(none) + int(on) + int(off) > 1)
        return context.usage(u"give only one of --all, --none, --on and --off"_s);
    // --all and --none must come without names, and the other modes need names; "select --all
    // .com" and a bare "select" are both rejected.
    if ((all || none) != names.isEmpty())
        return context.usage(all || none ? u"--all and --none take no zones"_s
                                         : u"zones select needs the zones to select"_s);
    if (all || none) {
        table.setSelectionAll(all ? 1 : 0);
        return reportSelection(context, table);
    }
    QList<int> ids;
    for (const QString& text : names) {
        const auto name = zoneName(text);
        if (!name)
            return context.usage(u"\"%1\" is not a zone"_s.arg(text));
        bool found = false;
        // A name that matches several rows adds every one of their ids.
        for (const Zone& z : table.zones()) {
            if (z.name_zone.compare(*name, Qt::CaseInsensitive) == 0) {
                ids << z.id;
                found = true;
            }
        }
        if (!found)
            return context.usage(u"no zone %1 in the list"_s.arg(*name));
    }
    // Without --on or --off every zone is cleared first, so only the named zones end up selected.
    // --off sets the named zones to 0 instead.
    if (!on && !off)
        table.setSelectionAll(0);
    for (int id : std::as_const(ids))
        table.setSelection(id, off ? 0 : 1);
    return reportSelection(context, table);
}

}  // namespace

int runZonesCommand(CliContext& context, CliArgs& args) {
    const auto action = args.takePositional();
    if (!action)
        return context.usage(u"zones needs list, add, remove, change, select, test or help"_s);
    const QStringList actions = {u"list"_s,   u"add"_s,  u"remove"_s, u"change"_s,
                                 u"select"_s, u"test"_s, u"help"_s};
    // An unknown action is rejected before any argument is read.
    if (!actions.contains(*action))
        return context.usage(u"unknown zones action \"%1\""_s.arg(*action));
    if (*action == u"help"_s) {
        if (!args.finish())
            return context.usage(args.error());
        if (const CliCommand* zones = findCliCommand(u"zones"_s))
            context.out() << u"usage: "_s << CliContext::programName() << u' ' << zones->synopsis
                          << u'\n';
        return kExitOk;
    }

    ZoneOptions options;
    std::optional<QString> name;
    if (*action == u"add"_s || *action == u"change"_s || *action == u"remove"_s ||
        *action == u"test"_s) {
        // Only add and change read options; add, change, remove and test each need exactly one
        // zone name after them.
        if (*action == u"add"_s || *action == u"change"_s)
            takeZoneOptions(args, options, true);
        const auto word = args.takePositional();
        if (!args.finish())
            return context.usage(args.error());
        if (!word)
            return context.usage(u"zones %1 needs a zone"_s.arg(*action));
        name = zoneName(*word);
        if (!name)
            return context.usage(u"\"%1\" is not a zone"_s.arg(*word));
    } else if (*action == u"list"_s && !args.finish()) {
        return context.usage(args.error());
    }

    DDatabase* db = context.database(*action == u"list"_s);
    if (!db)
        return kExitFailure;
    ZoneTable table(*db, WhoisServerDefaults::fromSettings(context.settings()));
    if (*action == u"list"_s)
        return zonesList(context, table);
    if (*action == u"add"_s)
        return zonesAdd(context, table, *name, options);
    if (*action == u"remove"_s)
        return zonesRemove(context, table, *name);
    if (*action == u"change"_s)
        return zonesChange(context, table, *name, options);
    if (*action == u"test"_s)
        return zonesTest(context, *db, table, *name);
    // Select is the only action left here; its arguments were not read above, so it reads and
    // finishes them itself.
    return zonesSelect(context, table, args);
}
