#pragma once
// What the web route needs besides its database work: the network settings that the
// store's data sender Wavepost keeps, dialling up where the store has no permanent line,
// and a probe of whether a host accepts connections on the database port.

#include "platform/platform.h"
#include "storedb/store_session.h"

#include <QString>
#include <cstdint>

// Where WavepostPro.ini names no authentication server. The reserved .invalid domain never
// resolves, so a store without the setting fails the probe at once and reaches no one.
inline const QString kDefaultWebAddress = QStringLiteral("ninsyo.invalid");

// How reading the network settings ended, under the system's numbers.
enum class InitResult : int16_t { Done = 0, Failed = -1 };

// Reads the connection kind, the dial-up entry and the two authentication server addresses
// from Wavepost/WavepostPro.ini under the front folder, and creates a new dial-up instance.
// Failed after a logged failure, which also closes MdbCon.
InitResult Init(StoreSession& s, Platform& p);

// Dials up when the store connects by dial-up (ConKind 1) and no dial-up connection stands,
// waiting up to 15 ticks of DialTimer for the line. True when it dialled and the line did
// not come up (logged with a box); false when no dial-up was needed or it worked.
// DialObject is the instance that Init made.
bool DialSet(StoreSession& s, Platform& p);

// DialTimer's tick: one second more of the dial-up wait.
void DialTimerTick(StoreSession& s);

// Whether the server accepts a TCP connection on its port (1433, or the one of a "host,port"
// address), trying TcpCounter times ([TCPCONNECT] of Ondrel2.ini in the program folder; 10
// when empty) for 0.3 s each. A named instance ("host\instance") is not probed: true
// unless TcpCounter allows no attempt. A TcpCounter that is no whole number is logged
// without a box and gives false.
bool LocalTcpConnect(Platform& p, const QString& host);

// A text of a private-profile file. Reading never fails: a missing file, section or key
// gives the default.
QString IniStrGet(const QString& path, const QString& section, const QString& key,
                  const QString& defaultValue);

// Returns when the seconds have passed, measured on the monotonic clock; the event loop
// runs meanwhile, so sockets, timers and the cancel button are served.
void TimeWait(Platform& p, float seconds);
