// A device operation run against whatever the device sends. The input's first byte picks
// the operation, its second the layout pattern; the rest are the device's bytes, one per
// wait of the sequencer. Once they are used up, only the response timer is left to end a
// wait, so every run ends.

#include "device_sequence.h"
#include "fakes.h"
#include "property.h"
#include "receive.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

const int16_t kOperations[] = {0, 1, 2, 3, 4, 5, 6, 9, 12, 21, 22, 23};
const char* const kPatterns[] = {"A", "D", "E", "O", "R", "U", "V", "Z"};

template <class T, size_t N> const T& Pick(const T (&table)[N], uint8_t byte) {
    return table[byte % N];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    const QByteArray line(reinterpret_cast<const char*>(data) + 2, qsizetype(size - 2));

    ProcessState s;
    s.LayoutPattern = QString::fromLatin1(Pick(kPatterns, data[1]));
    FakePlatform f;
    Platform p = f.platform();
    f.serial.openNow = true;
    f.serial.onEvent = [&s](int code, char byte) { OnComm(s, code, byte); };
    f.timer.setInterval(10000);
    // As the window's timer tick does.
    f.timer.onTick = [&] {
        s.TimedOut = -1;
        f.timer.setEnabled(false);
    };
    qsizetype next = 0;
    f.pump.whenIdle = [&] {
        if (next < line.size()) {
            f.serial.receive(line.sliced(next++, 1));
            return;
        }
        Require(f.timer.enabled(), "every wait runs under the response timer");
        f.timer.fire();
    };

    const OperationResult result = DeviceSequence(s, p, Pick(kOperations, data[0]));

    Require(!f.timer.enabled(), "the response timer is off once the operation is over");
    Require(s.CardHeld == u"0" || s.CardHeld == u"1", "the operation says whether it holds a card",
            s.CardHeld);
    Require(result.end != OperationEnd::Cancelled, "only the cancel button cancels");
    Require(result.status == s.StatusCode, "the result carries the last status", result.status);
    Require(std::none_of(f.serial.written.begin(), f.serial.written.end(),
                         [](const QByteArray& bytes) { return bytes == QByteArray(1, '\0'); }),
            "a print line without text sends nothing");
    Require(std::adjacent_find(s.DeviceStatuses.begin(), s.DeviceStatuses.end()) ==
                s.DeviceStatuses.end(),
            "a status repeated in a row is noted once", s.DeviceStatuses.join(u' '));
    return 0;
}
