/*
 * Reads the network settings into the store session and provides the connection helpers. Init
 * fills the connection kind, dial entry and web addresses and creates the dialer. DialSet dials
 * when the kind is dial-up and no connection is active, then waits on the event pump until the
 * line is up or DialTimerTick has raised DialCounter to fifteen. LocalTcpConnect probes a SQL
 * Server address with short TCP connects timed by TimeWait. Failures go to Err.log.
 */
#include "storedb/network.h"

#include "platform/private_profile.h"
#include "storedb/err_log.h"
#include "storedb/internal/server_address.h"

#include <chrono>
#include <limits>
#include <optional>

namespace {

const QString kNetworkSettingsFile = QStringLiteral("Wavepost/WavepostPro.ini");
const QString kNetworkSection = QStringLiteral("Network");
const QString kConKindKey = QStringLiteral("ConKind");
const QString kConDialKey = QStringLiteral("ConDial");
const QString kServerSection = QStringLiteral("SQLSERVER");
const QString kAddressKey = QStringLiteral("ADDRESS");
const QString kAddress2Key = QStringLiteral("ADDRESS2");

const QString kProbeSettingsFile = QStringLiteral("Ondrel2.ini");
const QString kProbeSection = QStringLiteral("TCPCONNECT");
const QString kTcpCounterKey = QStringLiteral("TcpCounter");
constexpr int kDefaultAttempts = 10;
constexpr float kAttemptSeconds = 0.3f;

constexpr int kDialOption = 1;
constexpr int kDialWaitTicks = 15;
constexpr int kDialTickMs = 1000;
const QString kDialFailed = QStringLiteral("接続できませんでした(Wavepost.exe)");

const QString kTypeMismatch = QStringLiteral("型が一致しません。");
const DbError kOverflow{6, QStringLiteral("オーバーフローしました。")};

// ConKind is held in 16 bits; a value beyond them fails as the assignment would, rather
// than wrapping round to another connection kind.
ConnectionKind ConnectionKindOf(int value) {
    // A value such as 40000 throws error 6 instead of wrapping; any value in range other than
    // DialUp's, 0 included, means a permanent line.
    if (value < std::numeric_limits<int16_t>::min() || value > std::numeric_limits<int16_t>::max())
        throw kOverflow;
    return value == static_cast<int>(ConnectionKind::DialUp) ? ConnectionKind::DialUp
                                                             : ConnectionKind::PermanentLine;
}

// The attempts of one probe; nothing when TcpCounter is no whole number.
std::optional<int> AttemptCount(const Platform& p) {
    const QString text =
        IniStrGet(p.locations.program(kProbeSettingsFile), kProbeSection, kTcpCounterKey, {});
    // A missing or empty TcpCounter gives 10 attempts of 0.3 s each, about 3 s for one probe.
    if (text.isEmpty())
        return kDefaultAttempts;
    bool isNumber = false;
    // toShort also fails beyond 16 bits, so both "70000" and "ten" give nothing; a zero or
    // negative count is kept and allows no attempt.
    const int16_t count = text.toShort(&isNumber);
    return isNumber ? std::optional<int>(count) : std::nullopt;
}

} // namespace

InitResult Init(StoreSession& s, Platform& p) {
    const QString file = p.locations.front(kNetworkSettingsFile);
    try {
        // An out-of-range ConKind throws before any field is set; the catch then closes an open
        // MdbCon.
        s.ConKindSetting =
            ConnectionKindOf(profile::readInt(file, kNetworkSection, kConKindKey, 0));
        s.ConDialEntry = IniStrGet(file, kNetworkSection, kConDialKey, {});
        s.WebAddress1 = IniStrGet(file, kServerSection, kAddressKey, kDefaultWebAddress);
        s.WebAddress2 = IniStrGet(file, kServerSection, kAddress2Key, kDefaultWebAddress);
        s.DialObject = p.newDialUp();
        return InitResult::Done;
    } catch (const DbError& error) {
        ErrLogWrite(p, RoutineFailure(QStringLiteral("Init"), error.description),
                    LogDisplay::ShowBox);
        if (s.MdbCon)
            s.MdbCon->close();
        return InitResult::Failed;
    }
}

bool DialSet(StoreSession& s, Platform& p) {
    if (s.ConKindSetting != ConnectionKind::DialUp)
        return false;
    // DialObject is used without a check, so Init must have succeeded before this.
    DialUp& dialUp = *s.DialObject;
    // An active connection counts as connected: false means no failure, as with a line that comes
    // up.
    if (!dialUp.activeConnectionName().isEmpty())
        return false;
    dialUp.startDial(s.ConDialEntry, {}, {}, kDialOption);
    // The count is reset before the timer starts, so an earlier dial's count cannot shorten this
    // wait of about 15 one-second ticks.
    s.DialCounter = 0;
    p.DialTimer.setInterval(kDialTickMs);
    p.DialTimer.setEnabled(true);
    while (s.DialCounter < kDialWaitTicks) {
        p.pump.waitForMoreEvents();
        if (dialUp.dialState().line == DialLine::Up)
            break;
    }
    p.DialTimer.setInterval(0);
    p.DialTimer.setEnabled(false);
    // The state is read again after the timer stops, so a line that came up on the last tick still
    // counts; true reports a logged failure.
    if (dialUp.dialState().line == DialLine::Up)
        return false;
    ErrLogWrite(p, RoutineFailure(QStringLiteral("DialSet"), kDialFailed), LogDisplay::ShowBox);
    return true;
}

void DialTimerTick(StoreSession& s) {
    ++s.DialCounter;
}

bool LocalTcpConnect(Platform& p, const QString& host) {
    const std::optional<int> attempts = AttemptCount(p);
    if (!attempts) {
        ErrLogWrite(p, RoutineFailure(QStringLiteral("LocalTcpConnect"), kTypeMismatch),
                    LogDisplay::LogOnly);
        return false;
    }
    const ServerAddress server = ServerAddressOf(host);
    // A named instance's port is known only to the server's instance lookup: the login,
    // bounded by its own time-out, tells whether the server answers.
    if (!server.instance.isEmpty())
        return *attempts > 0;
    // An address whose port is not a number from 1 to 65535 cannot be probed.
    if (!server.port)
        return false;
    for (int attempt = 1; attempt <= *attempts; ++attempt) {
        // A connection left from an earlier probe would be taken for this one.
        if (p.tcp.state() != TcpState::Closed)
            p.tcp.close();
        p.tcp.connectTo(server.host, *server.port);
        // Each attempt waits the full 0.3 s, whatever happens to the socket meanwhile.
        TimeWait(p, kAttemptSeconds);
        const bool connected = p.tcp.state() == TcpState::Connected;
        p.tcp.close();
        if (connected)
            return true;
    }
    return false;
}

QString IniStrGet(const QString& path, const QString& section, const QString& key,
                  const QString& defaultValue) {
    return profile::readString(path, section, key, defaultValue);
}

void TimeWait(Platform& p, float seconds) {
    // Whole milliseconds: 0.3 in single precision is a hair over 300 ms.
    const auto wanted =
        std::chrono::round<std::chrono::milliseconds>(std::chrono::duration<float>(seconds));
    // Zero or negative spans, and spans that round below one millisecond, return at once without
    // starting the timer.
    if (wanted <= std::chrono::milliseconds::zero())
        return;
    const auto deadline = p.clock.monotonic() + wanted;
    // The timer set to the same span gives the pump an event near the deadline; other events can
    // wake it sooner, so the loop checks the monotonic clock again.
    p.waitTimer.setInterval(static_cast<int>(wanted.count()));
    p.waitTimer.setEnabled(true);
    while (p.clock.monotonic() < deadline)
        p.pump.waitForMoreEvents();
    p.waitTimer.setEnabled(false);
}
