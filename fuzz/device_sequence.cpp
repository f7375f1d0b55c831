// A device operation run against whatever the device sends. The input's first byte picks
// the operation, its second the layout pattern; the rest are the device's bytes, one per
// wait of the sequencer. Once they are used up, only the response timer is left to end a
// wait, so every run ends.

#include "device/device_link.h"
#include "fakes.h"
#include "property.h"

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

    CardFace card;
    card.LayoutPattern = QString::fromLatin1(Pick(kPatterns, data[1]));
    FakePlatform f;
    f.serial.openNow = true;
    DeviceLink link(f.serial, f.timer, f.pump, f.view);
    qsizetype next = 0;
    f.pump.whenIdle = [&] {
        if (next < line.size()) {
            f.serial.receive(line.sliced(next++, 1));
            return;
        }
        Require(f.timer.enabled(), "every wait runs under the response timer");
        f.timer.fire();
    };

    const OperationResult result = link.DeviceSequence(Pick(kOperations, data[0]), card);

    Require(!f.timer.enabled(), "the response timer is off once the operation is over");
    Require(result.cardHeld != CardHold::Unknown && result.cardHeld == link.CardHeld(),
            "the operation says whether the device holds the card, as the link keeps it");
    Require(result.cardHeld == CardHold::No ||
                (result.end == OperationEnd::Completed && !result.tracks.ReadTrack2.isEmpty()),
            "only a read run to its end with track 2 holds the card");
    Require(result.end != OperationEnd::Cancelled, "only the cancel button cancels");
    const QString& status = result.status;
    Require(status.isEmpty() || status.size() == 1 || status.size() == 2,
            "the status is none yet, a pseudo-answer's or an answer's", status);
    Require(std::none_of(f.serial.written.begin(), f.serial.written.end(),
                         [](const QByteArray& bytes) { return bytes == QByteArray(1, '\0'); }),
            "a print line without text sends nothing");
    const QStringList& noted = link.DeviceStatuses();
    Require(std::adjacent_find(noted.begin(), noted.end()) == noted.end(),
            "a status repeated in a row is noted once", noted.join(u' '));
    return 0;
}
