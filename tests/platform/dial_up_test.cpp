// Dial-up over the remote access service, on a stand-in for the service: which connection
// counts as standing, what the dialling's state reads as, and which line is hung up.

#include "platform/internal/dial_up_ras.h"

#include "platform/process_exit.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <map>
#include <ostream>

void PrintTo(const DialState& state, std::ostream* out) {
    *out << "{line " << static_cast<int>(state.line) << ", error " << state.error << "}";
}

namespace {

// Numbers as the service uses them: a first and a later step of setting the line up, a
// line that went, the error of a modem that does not answer, a missing phone-book entry,
// the status call's answer for a handle that is gone.
constexpr uint32_t kOpeningPort = 0;
constexpr uint32_t kAuthenticating = 5;
constexpr uint32_t kLineGone = 0x2001;
constexpr uint32_t kNoAnswer = 678;
constexpr uint32_t kNoSuchEntry = 623;
constexpr uint32_t kHandleGone = 6;

const RasStatus kDialling{0, kAuthenticating, 0};
const RasStatus kUp{0, kRasConnected, 0};
const RasStatus kFailed{0, kAuthenticating, kNoAnswer};

const DialState kLineUp{DialLine::Up};
const DialState kLineNotUp{DialLine::NotUp};

struct DialRequest {
    QString entry;
    std::optional<RasCredentials> credentials;
};

// The service as the test scripts it; it outlives the dial-up instance that uses it.
struct FakeRasService {
    std::vector<RasConnection> listed;
    std::map<RasHandle, RasStatus> statuses;
    RasDialStart nextStart{0, 77};
    std::vector<DialRequest> dials;
    std::vector<RasHandle> hungUp;
    // Written to standard error on each hang-up, for a check from outside the process.
    bool announceHangUps = false;
};

class FakeRasApi final : public RasApi {
public:
    explicit FakeRasApi(FakeRasService& service) : service_(service) {}

    std::vector<RasConnection> connections() const override { return service_.listed; }

    RasStatus status(RasHandle connection) const override {
        const auto found = service_.statuses.find(connection);
        return found != service_.statuses.end() ? found->second : RasStatus{kHandleGone, 0, 0};
    }

    RasDialStart dial(const QString& entry,
                      const std::optional<RasCredentials>& credentials) override {
        service_.dials.push_back({entry, credentials});
        if (service_.nextStart.handle != 0)
            service_.statuses[service_.nextStart.handle] = RasStatus{0, kOpeningPort, 0};
        return service_.nextStart;
    }

    void hangUp(RasHandle connection) override {
        service_.hungUp.push_back(connection);
        service_.statuses.erase(connection);
        if (service_.announceHangUps)
            std::fprintf(stderr, "hung up %llu\n", static_cast<unsigned long long>(connection));
    }

private:
    FakeRasService& service_;
};

class RasDialUpTest : public testing::Test {
protected:
    std::unique_ptr<RasDialUp> makeDialUp() {
        return std::make_unique<RasDialUp>(std::make_unique<FakeRasApi>(service));
    }

    FakeRasService service;
};

TEST_F(RasDialUpTest, OnlyAConnectionThatIsUpCountsAsStanding) {
    struct Case {
        const char* what;
        std::vector<RasStatus> statuses;
        QString active;
    };
    const std::vector<Case> cases{
        {"none", {}, {}},
        {"opening its port", {RasStatus{0, kOpeningPort, 0}}, {}},
        {"authenticating", {kDialling}, {}},
        {"failed", {kFailed}, {}},
        {"gone", {RasStatus{0, kLineGone, 0}}, {}},
        {"handle gone", {RasStatus{kHandleGone, 0, 0}}, {}},
        {"up", {kUp}, QStringLiteral("line 1")},
        {"dialling beside one up", {kDialling, kUp}, QStringLiteral("line 2")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        service = {};
        for (std::size_t i = 0; i < c.statuses.size(); ++i) {
            const RasHandle handle = 10 + i;
            service.listed.push_back({handle, QStringLiteral("line %1").arg(i + 1)});
            service.statuses[handle] = c.statuses[i];
        }
        EXPECT_EQ(makeDialUp()->activeConnectionName(), c.active);
        EXPECT_TRUE(service.hungUp.empty()) << "another program's connection is never ours";
    }
}

TEST_F(RasDialUpTest, DialsTheEntryAndReturnsBeforeTheLineIsUp) {
    const auto dialUp = makeDialUp();
    EXPECT_EQ(dialUp->dialState(), kLineNotUp) << "nothing dialled yet";

    dialUp->startDial(QStringLiteral("店舗回線"), {}, {}, 1);
    ASSERT_EQ(service.dials.size(), 1u);
    EXPECT_EQ(service.dials[0].entry, QStringLiteral("店舗回線"));
    EXPECT_FALSE(service.dials[0].credentials) << "empty credentials take the entry's saved ones";

    // The service's first step is numbered 0: it must not read as a line that is up.
    EXPECT_EQ(dialUp->dialState(), kLineNotUp);
    service.statuses[77] = kDialling;
    EXPECT_EQ(dialUp->dialState(), kLineNotUp);
    service.statuses[77] = kUp;
    EXPECT_EQ(dialUp->dialState(), kLineUp);
}

TEST_F(RasDialUpTest, GivenCredentialsAreDialledWith) {
    makeDialUp()->startDial(QStringLiteral("店舗回線"), QStringLiteral("tenpo"),
                            QStringLiteral("secret"), 1);
    ASSERT_EQ(service.dials.size(), 1u);
    ASSERT_TRUE(service.dials[0].credentials);
    EXPECT_EQ(service.dials[0].credentials->user, QStringLiteral("tenpo"));
    EXPECT_EQ(service.dials[0].credentials->password, QStringLiteral("secret"));
}

TEST_F(RasDialUpTest, AFailedDialReadsAsTheServiceError) {
    struct Case {
        const char* what;
        RasStatus status;
        uint32_t error;
    };
    const std::vector<Case> cases{
        {"no answer", kFailed, kNoAnswer},
        {"error while up", RasStatus{0, kRasConnected, kNoAnswer}, kNoAnswer},
        {"handle gone", RasStatus{kHandleGone, 0, 0}, kHandleGone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        service = {};
        const auto dialUp = makeDialUp();
        dialUp->startDial(QStringLiteral("店舗回線"), {}, {}, 1);
        service.statuses[77] = c.status;
        EXPECT_EQ(dialUp->dialState(), (DialState{DialLine::Failed, c.error}));
    }

    // A line that came up and went again is not up, and no failure either.
    service = {};
    const auto dialUp = makeDialUp();
    dialUp->startDial(QStringLiteral("店舗回線"), {}, {}, 1);
    service.statuses[77] = RasStatus{0, kLineGone, 0};
    EXPECT_EQ(dialUp->dialState(), kLineNotUp);
}

TEST_F(RasDialUpTest, ADialThatCannotStartFailsAndFreesItsHandle) {
    // A missing entry fails before there is a handle.
    service.nextStart = {kNoSuchEntry, 0};
    auto dialUp = makeDialUp();
    dialUp->startDial(QStringLiteral("無い回線"), {}, {}, 1);
    EXPECT_EQ(dialUp->dialState(), (DialState{DialLine::Failed, kNoSuchEntry}));
    EXPECT_TRUE(service.hungUp.empty());

    // A start that failed with a handle is hung up at once.
    service.nextStart = {kNoAnswer, 78};
    dialUp = makeDialUp();
    dialUp->startDial(QStringLiteral("店舗回線"), {}, {}, 1);
    EXPECT_EQ(service.hungUp, std::vector<RasHandle>{78});
    EXPECT_EQ(dialUp->dialState(), (DialState{DialLine::Failed, kNoAnswer}));
    dialUp.reset();
    EXPECT_EQ(service.hungUp, std::vector<RasHandle>{78}) << "hung up once";
}

TEST_F(RasDialUpTest, OurDialIsHungUpWhenItGoesUnlessTheLineIsUp) {
    struct Case {
        const char* what;
        RasStatus status;
        bool hungUp;
    };
    const std::vector<Case> cases{
        {"still dialling", kDialling, true},
        {"failed", kFailed, true},
        {"line gone", RasStatus{0, kLineGone, 0}, true},
        {"up: the data sender uses it", kUp, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        service = {};
        auto dialUp = makeDialUp();
        dialUp->startDial(QStringLiteral("店舗回線"), {}, {}, 1);
        service.statuses[77] = c.status;
        dialUp.reset();
        EXPECT_EQ(service.hungUp, c.hungUp ? std::vector<RasHandle>{77} : std::vector<RasHandle>{});
    }
}

TEST_F(RasDialUpTest, ADialAgainHangsUpTheOneThatDidNotComeUp) {
    const auto dialUp = makeDialUp();
    dialUp->startDial(QStringLiteral("店舗回線"), {}, {}, 1);
    service.statuses[77] = kFailed;
    service.nextStart = {0, 79};
    dialUp->startDial(QStringLiteral("店舗回線"), {}, {}, 1);
    EXPECT_EQ(service.hungUp, std::vector<RasHandle>{77});
    EXPECT_EQ(dialUp->dialState(), kLineNotUp) << "the new dial is read, not the failed one";
    service.statuses[79] = kUp;
    EXPECT_EQ(dialUp->dialState(), kLineUp);
}

// The program ends without unwinding, so no destructor runs: the end of the process hangs up.
TEST_F(RasDialUpTest, TheEndOfTheProcessHangsUpADialThatDidNotComeUp) {
    EXPECT_EXIT(
        {
            service.announceHangUps = true;
            const std::shared_ptr<DialUp> dialUp =
                makeRasDialUp(std::make_unique<FakeRasApi>(service));
            dialUp->startDial(QStringLiteral("店舗回線"), {}, {}, 1);
            service.statuses[77] = kDialling;
            process::end(3);
        },
        testing::ExitedWithCode(3), "hung up 77");
}

} // namespace
