#include "device/internal/answer_match.h"
#include "device/internal/frames.h"

#include <gtest/gtest.h>

namespace {

QByteArray FrameOf(const char* text) {
    return CommandFrame(QStringLiteral("\x04\x02") + QString::fromLatin1(text) +
                        QStringLiteral("\x03"));
}

struct ExpectedCase {
    const char* text;
    const char* echo;
    std::optional<char> track;
};

class Expected : public testing::TestWithParam<ExpectedCase> {};

TEST_P(Expected, ComeFromTheTextOnTheLine) {
    const ExpectedCase& c = GetParam();
    const ExpectedAnswer expected = ExpectedAnswerOf(FrameOf(c.text));
    EXPECT_EQ(expected.echo, QByteArray(c.echo));
    EXPECT_EQ(expected.track, c.track);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Commands, Expected, testing::Values(
    ExpectedCase{"MS:H7C7Z0K1M0F1N0X0Y6", "MS", std::nullopt},
    ExpectedCase{"WR", "WR", std::nullopt},   // WN on the line
    ExpectedCase{"PD:0/06/4/No Data", "PD", std::nullopt},
    ExpectedCase{"WD:1/ ", "WD", std::nullopt},
    ExpectedCase{"DT:2", "DT", '2'},
    ExpectedCase{"DT:1", "DT", '1'},
    ExpectedCase{"DT:3", "DT", '3'}));
// clang-format on

struct MatchCase {
    const char* response; // without its STX
    const char* command;
    bool answers;
};

class Matches : public testing::TestWithParam<MatchCase> {};

TEST_P(Matches, DropOnlyAnotherCommandsAnswer) {
    const MatchCase& c = GetParam();
    EXPECT_EQ(AnswersCommand(QByteArray(c.response), ExpectedAnswerOf(FrameOf(c.command))),
              c.answers);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Responses, Matches, testing::Values(
    MatchCase{"ACO90\x03\x0F", "CO", true},
    MatchCase{"ACO90\x03\x0F", "CL", false},
    MatchCase{"AWR00", "WR", true},
    MatchCase{"AWD90", "WR", false},
    MatchCase{"APD04", "PD:0/06/4/A", true},
    MatchCase{"ADT902;0000012345=N?", "DT:2", true},
    MatchCase{"ADT902;0000012345=N?", "DT:1", false},
    MatchCase{"ADT901%B", "DT:3", false},
    MatchCase{"ADT902;0000012345=N?", "CO", false},
    // Nothing but a read reported done names its track; without a digit in its place it
    // names none.
    MatchCase{"ADT30\x03\x01", "DT:1", true},
    MatchCase{"ADT00", "DT:1", true},
    MatchCase{"ADT90", "DT:1", true},
    MatchCase{"ADT90;0000012345=N?", "DT:1", true},
    // Nothing to compare: pseudo-answers, other first bytes, answers too short to echo.
    MatchCase{"R0000", "DT:1", true},
    MatchCase{"RXX14", "CO", true},
    MatchCase{"aCL90", "CO", true},
    MatchCase{"AC", "CO", true}));
// clang-format on

} // namespace
