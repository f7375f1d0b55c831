/*
 * Drives dialling through a RasApi, keeping its own dial's handle in dialled_, or the start's
 * error in startFailure_ when no dial started. dialState reads that handle's live status; a dial
 * short of connected is hung up before the next dial, on destruction and at process cleanup.
 */
#include "platform/internal/dial_up_ras.h"

#include "platform/process_exit.h"

namespace {

bool isUp(const RasStatus& status) {
    return status.callResult == 0 && status.error == 0 && status.state == kRasConnected;
}

DialState failed(uint32_t error) {
    return {DialLine::Failed, error};
}

} // namespace

RasDialUp::RasDialUp(std::unique_ptr<RasApi> ras) : ras_(std::move(ras)) {}

RasDialUp::~RasDialUp() {
    hangUpUnlessConnected();
}

void RasDialUp::startDial(const QString& entry, const QString& user, const QString& password,
                          int32_t) {
    hangUpUnlessConnected();
    startFailure_.reset();
    std::optional<RasCredentials> credentials;
    // With neither user nor password no credentials are passed, and the Windows RasApi then reads
    // the entry's saved ones.
    if (!user.isEmpty() || !password.isEmpty())
        credentials = RasCredentials{user, password};
    const RasDialStart start = ras_->dial(entry, credentials);
    if (start.result == 0) {
        dialled_ = start.handle;
        return;
    }
    // A failed start may still return a handle; it is hung up so that no half-started connection
    // lingers, and dialled_ stays 0 so that dialState reports startFailure_.
    if (start.handle != 0)
        ras_->hangUp(start.handle);
    startFailure_ = start.result;
}

QString RasDialUp::activeConnectionName() const {
    for (const RasConnection& connection : ras_->connections()) {
        if (isUp(ras_->status(connection.handle)))
            return connection.entryName;
    }
    return {};
}

DialState RasDialUp::dialState() const {
    if (dialled_ == 0)
        return startFailure_ ? failed(*startFailure_) : DialState{};
    const RasStatus status = ras_->status(dialled_);
    if (status.callResult != 0)
        return failed(status.callResult);
    if (status.error != 0)
        return failed(status.error);
    return {status.state == kRasConnected ? DialLine::Up : DialLine::NotUp};
}

void RasDialUp::hangUpUnlessConnected() {
    if (dialled_ == 0)
        return;
    if (!isUp(ras_->status(dialled_)))
        ras_->hangUp(dialled_);
    dialled_ = 0;
}

std::shared_ptr<DialUp> makeRasDialUp(std::unique_ptr<RasApi> ras) {
    auto dialUp = std::make_shared<RasDialUp>(std::move(ras));
    // The cleanup holds only a weak pointer, so it neither keeps the object alive nor touches it
    // after destruction.
    process::addCleanup([weak = std::weak_ptr<RasDialUp>(dialUp)] {
        if (const auto alive = weak.lock())
            alive->hangUpUnlessConnected();
    });
    return dialUp;
}
