// Track 1 as a card read gives it back: the device's bytes decoded from CP932, then read as
// JIS codes.

#include "layout/device_text.h"
#include "platform/cp932.h"
#include "property.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString track = cp932::decode(
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    const QString decoded = JisTextDecode(track);
    // Two codes make one character, anything else stays one.
    Require(decoded.size() <= track.size(), "decoding never lengthens a track", Units(track));
    return 0;
}
