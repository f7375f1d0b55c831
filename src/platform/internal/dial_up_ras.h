#pragma once
// Dial-up over the remote access service of Windows: which connection counts as standing,
// what the state of our dialling reads as, and which line is hung up when. The service's
// own functions stand behind RasApi, so the same logic runs on the service and on a
// stand-in.

#include "platform/dial_up.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// A connection handle of the service; 0 is none.
using RasHandle = std::uintptr_t;

// The state of a connection that is up, as the service numbers it. Every other state is a
// step of setting the line up (the first of them is 0) or a line that has gone.
inline constexpr uint32_t kRasConnected = 0x2000;

struct RasConnection {
    RasHandle handle = 0;
    QString entryName;
};

// What the service says of one connection. callResult is the status call's own result,
// non-zero once the handle is gone; error is the dialling's failure, 0 while there is none.
struct RasStatus {
    uint32_t callResult = 0;
    uint32_t state = 0;
    uint32_t error = 0;
};

struct RasCredentials {
    QString user;
    QString password;
};

// How the start of a dial went. A start that failed may still hold a handle, which has to
// be hung up to free the port.
struct RasDialStart {
    uint32_t result = 0;
    RasHandle handle = 0;
};

class RasApi {
public:
    virtual ~RasApi() = default;
    // The connections that stand or are being set up.
    virtual std::vector<RasConnection> connections() const = 0;
    virtual RasStatus status(RasHandle connection) const = 0;
    // Starts dialling the phone-book entry and returns at once. Without credentials the
    // entry's saved ones are used.
    virtual RasDialStart dial(const QString& entry,
                              const std::optional<RasCredentials>& credentials) = 0;
    // Ends the connection or its dialling, and gives the service the time it needs to
    // release the port.
    virtual void hangUp(RasHandle connection) = 0;
};

class RasDialUp final : public DialUp {
public:
    explicit RasDialUp(std::unique_ptr<RasApi> ras);
    ~RasDialUp() override;

    // The option of the store's settings has no counterpart in the service and is not used.
    void startDial(const QString& entry, const QString& user, const QString& password,
                   int32_t option) override;
    // Any connection of the service that is up counts, ours or another program's.
    QString activeConnectionName() const override;
    // Failed with the service's error number once our dial failed.
    DialState dialState() const override;

    // Hangs up a dial of ours that is not up; a line that came up stays for the store's
    // data sender.
    void hangUpUnlessConnected();

private:
    std::unique_ptr<RasApi> ras_;
    RasHandle dialled_ = 0;
    std::optional<uint32_t> startFailure_;
};

// The dial-up instance on the service. The program ends without unwinding, so each
// instance also hangs up its unfinished dial when the process ends.
std::shared_ptr<DialUp> makeRasDialUp(std::unique_ptr<RasApi> ras);

#ifdef Q_OS_WIN
std::unique_ptr<RasApi> makeWindowsRasApi();
#endif
