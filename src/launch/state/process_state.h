#pragma once
// Everything the program shares between start-up, the device link and card content.
// One instance lives for the whole process and is passed by reference; tests build
// their own. Names are the system's names, so each value can be traced to its role.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>

// Store database handles are the platform's; the state only holds them.
class Database;
class Row;
class DialUp;

// Control characters of the device line and of print texts.
namespace ctl {
inline constexpr char STX = 0x02;
inline constexpr char ETX = 0x03;
inline constexpr char EOT = 0x04;
inline constexpr char ENQ = 0x05;
inline constexpr char ACK = 0x06;
inline constexpr char NAK = 0x15;
inline constexpr char ESC = 0x1B;
} // namespace ctl

// How a run ended, as the result record and the detailed exit status tell the front system.
enum class RunOutcome {
    Done,
    Failed,          // an error status, a failed read or write
    NoAnswer,        // the device did not answer
    PortUnavailable, // the port could not be opened
    StoreFailed,     // the local store could not be read or written
    Cancelled,
    NoJob,        // the argument text named no job
    StartUpFailed // start-up could not read the settings
};

struct ProcessState {
    // Launch values
    QString CommandLine;
    QString CardTitle;
    QString MemberText;
    QString CustomerCodeShift;
    QStringList CommandFields;
    // The cancel button is handing a card back before the process ends; further clicks
    // wait for it.
    bool CancelUnderWay = false;

    // Serial settings, applied once at start-up
    QString PortNumber;
    QString PortSettings;
    QString PortOption;

    // Card content: print-line slots, write records, work texts
    QString CardLine01, CardLine02, CardLine03, CardLine04, CardLine05, CardLine06, CardLine07,
        CardLine08, CardLine09, CardLine10, CardLine11, CardLine12, CardLine13, CardLine14,
        CardLine15, CardLine16, CardLine17, CardLine18, CardLine19, CardLine20, CardLine21,
        CardLine22, CardLine23, CardLine24, CardLine25, CardLine26, CardLine27, CardLine28,
        CardLine29, CardLine30, CardLine31, CardLine32, CardLine33, CardLine34, CardLine35,
        CardLine36, CardLine37, CardLine38, CardLine39, CardLine40, CardLine41, CardLine42,
        CardLine43, CardLine44;
    QString WriteData1, WriteData2, WriteData3;
    QString RuikeiPoints, KonkaiPoints;
    QString LocalMemberNo;

    // Settings loaded inside the jobs
    QString LayoutPattern;
    QString KonkaiName;
    QString RuikeiName;
    double Keisu = 0;
    std::array<QString, 10> CustomerRecord;

    // Device link
    QByteArray TxFrame;
    QByteArray RxFrame;
    QByteArray RxChar;
    int16_t RxState = 0;
    int16_t CommEventCode = 0;
    int16_t TimedOut = 0;
    int16_t AbortFlag = 0;
    QString StatusCode;
    int16_t ResponseClass = 0;
    QString CardHeld;
    QString ReadTrack1, ReadTrack2, ReadTrack3;
    // A card is in the device: taken in by an intake answered done, until an eject is
    // answered done. Cancelling hands such a card back before the process ends.
    bool CardInside = false;
    // Every status the device answered other than success, in order (a run of one status
    // repeated, as while the device refuses an intake that has no card yet, counts once).
    QStringList DeviceStatuses;

    // What the run tells the front system: the first failure of the job (none: all went
    // well so far), whether a read result was stored, and why the port could not be opened.
    std::optional<RunOutcome> Outcome;
    bool ResultStored = false;
    QString FailedPort;
    QString FailedPortReason;

    // Store database: connections stay open until the process ends.
    std::shared_ptr<Database> MdbCon;
    std::shared_ptr<Database> SvrCon;
    std::shared_ptr<Database> WebCon;
    std::shared_ptr<const Row> MasterRs;
    QString StoreMemberNo;
    QString StoreServer;
    QString ClientTag;
    QString CatalogName;
    QString WebServerName;
    QString WebDbName;

    // Network settings, dial-up and the reachability probe
    int16_t ConKindSetting = 0;
    QString ConDialEntry;
    QString WebAddress1;
    QString WebAddress2;
    std::shared_ptr<DialUp> DialObject;
    int DialCounter = 0;

    // Slot nn by number (1..44), for the tables that name slots by their digits.
    QString& cardLine(int n) { return this->*kCardLines.at(static_cast<size_t>(n - 1)); }

private:
    static constexpr std::array<QString ProcessState::*, 44> kCardLines = {
        &ProcessState::CardLine01, &ProcessState::CardLine02, &ProcessState::CardLine03,
        &ProcessState::CardLine04, &ProcessState::CardLine05, &ProcessState::CardLine06,
        &ProcessState::CardLine07, &ProcessState::CardLine08, &ProcessState::CardLine09,
        &ProcessState::CardLine10, &ProcessState::CardLine11, &ProcessState::CardLine12,
        &ProcessState::CardLine13, &ProcessState::CardLine14, &ProcessState::CardLine15,
        &ProcessState::CardLine16, &ProcessState::CardLine17, &ProcessState::CardLine18,
        &ProcessState::CardLine19, &ProcessState::CardLine20, &ProcessState::CardLine21,
        &ProcessState::CardLine22, &ProcessState::CardLine23, &ProcessState::CardLine24,
        &ProcessState::CardLine25, &ProcessState::CardLine26, &ProcessState::CardLine27,
        &ProcessState::CardLine28, &ProcessState::CardLine29, &ProcessState::CardLine30,
        &ProcessState::CardLine31, &ProcessState::CardLine32, &ProcessState::CardLine33,
        &ProcessState::CardLine34, &ProcessState::CardLine35, &ProcessState::CardLine36,
        &ProcessState::CardLine37, &ProcessState::CardLine38, &ProcessState::CardLine39,
        &ProcessState::CardLine40, &ProcessState::CardLine41, &ProcessState::CardLine42,
        &ProcessState::CardLine43, &ProcessState::CardLine44};
};

// The E..Y family: texts that sort at or after "E" and are not "Z".
inline bool IsFamilyEY(const QString& pattern) {
    return pattern >= QLatin1String("E") && pattern != QLatin1String("Z");
}
