/*
 * Picks the dial-up facility by platform: on Windows one over the remote access service, elsewhere
 * NoDialUp, which ignores dial requests and always reports no connection and a NotUp state.
 */
#include "platform/dial_up.h"

#ifdef Q_OS_WIN
#include "platform/internal/dial_up_ras.h"

std::shared_ptr<DialUp> makeDialUp() {
    return makeRasDialUp(makeWindowsRasApi());
}
#else
namespace {

class NoDialUp final : public DialUp {
public:
    void startDial(const QString&, const QString&, const QString&, int32_t) override {}
    QString activeConnectionName() const override { return {}; }
    DialState dialState() const override { return {}; }
};

} // namespace

std::shared_ptr<DialUp> makeDialUp() {
    return std::make_shared<NoDialUp>();
}
#endif
