#pragma once
// The dial-up facility of the store's PC, as the web route uses it: start dialling an
// entry, the name of the dial-up connection that stands, and the state of the dialling.

#include <QString>
#include <cstdint>
#include <memory>

enum class DialLine {
    Up,     // the dial-up connection stands
    NotUp,  // nothing dialled yet, or the line is still being set up
    Failed, // the dial failed
};

// How our dialling stands, with the system's error number when it failed.
struct DialState {
    DialLine line = DialLine::NotUp;
    uint32_t error = 0; // of a Failed dial; the system's error numbers are never 0
    bool operator==(const DialState&) const = default;
};

class DialUp {
public:
    virtual ~DialUp() = default;
    // Starts dialling and returns at once; the state tells when the line is up.
    virtual void startDial(const QString& entry, const QString& user, const QString& password,
                           int32_t option) = 0;
    // Empty when no dial-up connection stands.
    virtual QString activeConnectionName() const = 0;
    virtual DialState dialState() const = 0;
};

// The platform's dial-up facility: on Windows the entries of the default phone book of the
// remote access service. Elsewhere there is none; the instance never has a connection and
// cannot dial, so stores on a permanent line work and dial-up stores fail as when their
// modem does not answer.
std::shared_ptr<DialUp> makeDialUp();
