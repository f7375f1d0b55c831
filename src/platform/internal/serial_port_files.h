#pragma once
// What the system keeps about a serial port beside the device itself: the link a setting
// may name, Qt's lock file, the stable links udev makes, a USB adapter's latency timer.

#include "platform/serial_ports.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <optional>

// The name the program opens for a port's system name: a link (the simulator's, a
// by-id link) is opened as the device it points to, so that its lock file is the same
// whoever opens it. Empty for a link that points nowhere.
QString portNameToOpen(const QString& systemName);

// diagnosePort() for a port's system name (not empty), as SerialLink holds it.
PortDiagnosis diagnoseSystemPort(const QString& systemName);

#ifndef Q_OS_WIN
// The device file Qt opens for a port name: a name that is no path is one in /dev.
QString deviceLocation(const QString& portName);

// The lock file "LCK..name" Qt takes for the device, in the first lock folder it may use;
// empty when it may use none.
QString lockFileOf(const QString& location);

// The links in the folders whose target is the device, each by its full path.
QStringList linksTo(const QString& device, const QStringList& folders);

// The latency timer of the tty (its name without /dev) under the sysfs tty class folder,
// where its driver has one.
std::optional<int> latencyTimerOf(const QString& ttyName, const QString& ttyClassFolder);
#endif
