#pragma once
// The state of one run, held together by start-up for the whole process: each part is
// declared by the folder that owns it and handed only to the functions that use it. The
// device link keeps its own. Names are the system's names, so each value can be traced to
// its role.

#include "content/card_content.h"
#include "content/write_request.h"
#include "launch/run_report.h"
#include "storedb/store_session.h"

#include <QString>

// What start-up takes from the argument text and the settings, once.
struct LaunchValues {
    QString CommandLine;
    QString CardTitle;
    // Serial settings, applied once at start-up
    QString PortNumber;
    QString PortSettings;
    QString PortOption;
    // The cancel button is handing a card back before the process ends; further clicks
    // wait for it.
    bool CancelUnderWay = false;
};

struct ProcessState {
    LaunchValues launch;
    WriteRequest request;
    CardContent card;
    StoreSession store;
    RunReport report;
};
