#include "device/status_meaning.h"

#include "device/internal/command_exchange.h"
#include "device/internal/response_check.h"

StatusMeaning MeaningOfStatus(const QString& echo, const QString& status) {
    if (status == kStopStatus)
        return StatusMeaning::Stop;
    // The answer frame as the device sends it (without its STX): "A", the echo, the status.
    const QByteArray answer = 'A' + echo.toLatin1() + status.toLatin1();
    switch (ClassifyResponse(answer).responseClass) {
    case ResponseClass::Done:
        return StatusMeaning::Done;
    case ResponseClass::Restart:
        return StatusMeaning::Restart;
    case ResponseClass::Refused:
        return StatusMeaning::Refused;
    case ResponseClass::Error:
        return StatusMeaning::Error;
    case ResponseClass::NotFinal:
    case ResponseClass::TooShort:
        break;
    }
    return StatusMeaning::NotFinished;
}
