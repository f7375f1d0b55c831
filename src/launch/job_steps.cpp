#include "job_steps.h"

#include "serial_port.h"

namespace {
const QString kPromptTail = QStringLiteral("を入れてください");
const QString kOpenFailure = QStringLiteral("通信ポートがオープン出来ませんでした。");
} // namespace

void prompt(ProcessState& s, Platform& p) {
    p.view.setStatus(s.CardTitle + kPromptTail);
}

bool openPort(ProcessState& s, Platform& p) {
    if (CardPortOpen(s, p) == portopen::Opened)
        return true;
    p.view.setStatus(kOpenFailure);
    return false;
}

void closeAndUnload(Platform& p) {
    CardPortClose(p);
    p.view.unload();
}
