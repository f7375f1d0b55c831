#pragma once
// A front folder with the demo member's local store and a program folder, for running card
// jobs against the simulated device and reading back what they left in the settings row.

#include "cardsim_run.h"
#include "demo_member.h"
#include "harness.h"
#include "local_store.h"

#include <QVariantList>
#include <gtest/gtest.h>

// A card in the slot whose track 1 holds 亜あ as JIS codes, as the write job puts a name there.
inline const QString kGoodCard = QStringLiteral("card in\n"
                                                "track 1 text 0!$\"\n"
                                                "track 2 text ;0000012345=N?\n"
                                                "track 3 text 00001234000120\n");

// What a read of that card stores for a pattern of the A..D/Z family.
inline const QVariantList kGoodCardStored{QStringLiteral("0!$\""), QStringLiteral(";0000012345=N?"),
                                          QStringLiteral("00001234000120")};

// What the settings row held before the job: the front system's last pick-up.
inline const QVariantList kEarlierTracks{QStringLiteral("old-1"), QStringLiteral("old-2"),
                                         QStringLiteral("old-3")};

// A run record's list of texts (its statuses, its boxes).
inline QStringList textsOf(const QJsonValue& value) {
    QStringList list;
    for (const QJsonValue& v : value.toArray())
        list << v.toString();
    return list;
}

// A run record's card_inside as it stands: "true", "false", or "missing".
inline QString cardInsideOf(const QJsonObject& record) {
    const QJsonValue value = record.value(QStringLiteral("card_inside"));
    if (!value.isBool())
        return QStringLiteral("missing");
    return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
}

class JobFixture : public testing::Test {
protected:
    JobFixture() {
        for (const QString& statement : DemoMemberStatements())
            store.exec(statement);
    }

    // Points the settings row at the simulator, with the pattern and the earlier tracks.
    void useDevice(const CardSimRun& sim, const QString& pattern) {
        store.exec("UPDATE devodiv_kanri_TBL SET com_port = ?, patern = ?, read_data1 = ?, "
                   "read_data2 = ?, read_data3 = ?",
                   QVariantList{sim.link(), pattern} + kEarlierTracks);
    }

    QVariantList readData() const {
        return {store.value("SELECT read_data1 FROM devodiv_kanri_TBL"),
                store.value("SELECT read_data2 FROM devodiv_kanri_TBL"),
                store.value("SELECT read_data3 FROM devodiv_kanri_TBL")};
    }

    // Writes devodiv.ini in the program folder.
    void writeSettings(const QByteArray& text) {
        QFile ini(programFolder.filePath(QStringLiteral("devodiv.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(text);
    }

    // The lines of jobs.jsonl in the program folder: one for each run.
    QList<QJsonObject> records() const {
        QList<QJsonObject> lines;
        QFile file(programFolder.filePath(QStringLiteral("jobs.jsonl")));
        if (file.open(QIODevice::ReadOnly))
            for (const QByteArray& line : file.readAll().split('\n'))
                if (!line.isEmpty())
                    lines << QJsonDocument::fromJson(line).object();
        return lines;
    }

    static qsizetype countEvents(const CardSimRun& sim, const char* name) {
        const QList<QJsonObject> events = sim.cardEvents();
        return std::count_if(events.begin(), events.end(), [name](const QJsonObject& e) {
            return e.value(QStringLiteral("event")).toString() == QLatin1String(name);
        });
    }

    LocalStore store;
    QTemporaryDir programFolder;
    DevodivRun run{store.frontRoot(), programFolder.path()};
};
