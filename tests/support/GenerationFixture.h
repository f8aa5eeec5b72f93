/*
 * Builds a name generator over a real database in a temporary folder and captures everything it
 * hands over as strings. Members are constructed in declaration order. The folder therefore exists
 * before the database, and the dictionaries, zone table and receiver exist before the generator
 * that is given them.
 */
#pragma once

#include "base/DSettingsStore.h"
#include "generation/DCandidateReceiver.h"
#include "generation/DDictionaries.h"
#include "generation/DGenerationProgress.h"
#include "generation/DNameGenerator.h"
#include "generation/TaskBuilderSettings.h"
#include "storage/DDatabase.h"
#include "storage/WhoisServerDefaults.h"
#include "storage/ZoneTable.h"

#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// Keeps every candidate handed over as "stored|display".
class RecordingReceiver : public DCandidateReceiver {
public:
    // Each candidate becomes its stored bytes, a bar, then the display text: abc shown as Abc
    // gives abc|Abc.
    void AddCandidate(const QByteArray& name, const QString& display) override {
        got.append(QString::fromUtf8(name) + u'|' + display);
    }
    // The generator reads these two flags when shaping display text; both default to true.
    bool DomainNamesShowSpaces() const override { return spaces; }
    bool DomainNamesShowUpperCase() const override { return upper; }

    QStringList got;
    bool spaces = true;
    bool upper = true;
};

struct TestZone {
    const char16_t* name;
    int min_length = 0;
    // Defaults to 1, so a zone listed without a value counts as chosen.
    int selected = 1;
};

// A database in a temporary folder with empty dictionaries, a zone list set by the test and a
// generator that records what it hands over.
class GenerationFixture {
public:
    GenerationFixture()
        : db(dir.filePath(QStringLiteral("Orvandel.db"))),
          dictionaries(db),
          zones(db, WhoisServerDefaults()),
          generator(dictionaries, zones, receiver) {
        setZones({{u".com"}});
    }

    // Replaces the whole zone list rather than adding to it, numbering ids from 1 in list order.
    void setZones(std::initializer_list<TestZone> list) {
        zones.zones().clear();
        int id = 1;
        for (const TestZone& z : list) {
            Zone zone;
            zone.id = id++;
            zone.name_zone = QString::fromUtf16(z.name);
            zone.min_length = z.min_length;
            zone.is_selected = z.selected;
            zones.zones().append(zone);
        }
    }

    // Clears earlier output so that each call returns only this run, and falls back to a silent
    // progress sink when none is given. Run's returned count is kept in lastCount.
    QStringList run(int mode, DGenerationProgress* progress = nullptr) {
        receiver.got.clear();
        DSilentProgress silent;
        lastCount = generator.Run(mode, settings, progress ? *progress : silent);
        return receiver.got;
    }

    QTemporaryDir dir;
    DDatabase db;
    DDictionaries dictionaries;
    ZoneTable zones;
    RecordingReceiver receiver;
    DNameGenerator generator;
    TaskBuilderSettings settings;
    quint32 lastCount = 0;
};
