/*
 * Checks how ResponseCheck sorts a device response: it returns a ResponseClass and writes a status
 * code into the string it is given. Each parameterised case presets the status to "77", runs one
 * response and compares the class, as a number, and the status afterwards. The cases show three
 * paths, traced from the tables. With fewer than five bytes, the status stays "77" and the class
 * is 9. With 'R' first, the status is the second byte, so "R2000" gives "2" and class 1. With 'A'
 * first, it is bytes 3 and 4. A separate test checks that bytes after the fifth change neither
 * result.
 */
#include "device/internal/response_check.h"

#include <gtest/gtest.h>

namespace {

// One response and the class and status it must give.
struct ClassCase {
    const char* response;
    int16_t responseClass; // the system's number of the class
    const char* status;    // StatusCode afterwards; it was "77" before
};

class Classes : public testing::TestWithParam<ClassCase> {};

TEST_P(Classes, SortEveryResponse) {
    const ClassCase& c = GetParam();
    // The preset shows which responses leave the status untouched: "R1", "" and "ACI2" must still
    // read "77".
    QString statusCode = QStringLiteral("77");
    const QByteArray response(c.response);
    // The cast compares the enum's underlying number with the table's int16_t value.
    EXPECT_EQ(static_cast<int16_t>(ResponseCheck(response, statusCode)), c.responseClass);
    EXPECT_EQ(statusCode, QString::fromLatin1(c.status));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(PseudoAnswers, Classes, testing::Values(
    ClassCase{"R0000", 8, "0"}, ClassCase{"RXX14", 8, "X"}, ClassCase{"R2000", 1, "2"},
    ClassCase{"R3000", 7, "3"}, ClassCase{"R4000", 7, "4"}, ClassCase{"R5000", 7, "5"},
    ClassCase{"R6000", 7, "6"}, ClassCase{"R7000", 8, "7"}, ClassCase{"R1", 9, "77"}));

// Each response is shorter than five bytes, whatever its first byte, so the class is 9 and the
// status keeps "77".
INSTANTIATE_TEST_SUITE_P(Short, Classes, testing::Values(
    ClassCase{"", 9, "77"}, ClassCase{"ACI2", 9, "77"}, ClassCase{"\x03Z", 9, "77"}));

// Five bytes whose first is neither 'A' nor 'R' give status "00" and class 8. Lower-case "aCI90"
// counts as another first byte.
INSTANTIATE_TEST_SUITE_P(OtherFirstBytes, Classes, testing::Values(
    ClassCase{"aCI90", 8, "00"}, ClassCase{"XCI20", 8, "00"}, ClassCase{"\x03Z123", 8, "00"}));

// The class depends on the echo as well as the status: "ACI20" gives 0 but "ADT20" 8, and "ACI21"
// gives 6 but "AWR21" 8. A lower-case echo ("Aci21") gives 8 yet still yields status "21".
// "ACI9\x30" is "ACI90" spelt with an escape.
INSTANTIATE_TEST_SUITE_P(AnswerFrames, Classes, testing::Values(
    ClassCase{"AMS90", 0, "90"}, ClassCase{"AWR92\x03\x10", 0, "92"}, ClassCase{"ADT94", 0, "94"},
    ClassCase{"ACI96", 0, "96"}, ClassCase{"APC10", 1, "10"}, ClassCase{"ACI10", 1, "10"},
    ClassCase{"ACL13", 0, "13"}, ClassCase{"ACO13", 7, "13"}, ClassCase{"ACI13", 7, "13"},
    ClassCase{"AMS04", 7, "04"}, ClassCase{"AWR11", 7, "11"}, ClassCase{"ACI14", 7, "14"},
    ClassCase{"APC30", 7, "30"}, ClassCase{"APC32", 7, "32"}, ClassCase{"APC35", 7, "35"},
    ClassCase{"APC38", 7, "38"}, ClassCase{"AMS44", 7, "44"}, ClassCase{"ACI45", 7, "45"},
    ClassCase{"AWD48", 7, "48"}, ClassCase{"AMS50", 7, "50"}, ClassCase{"ACO54", 7, "54"},
    ClassCase{"ACI20", 0, "20"}, ClassCase{"ARD20", 0, "20"}, ClassCase{"ADT20", 8, "20"},
    ClassCase{"ACI21", 6, "21"}, ClassCase{"ARD25", 6, "25"}, ClassCase{"AWR21", 8, "21"},
    ClassCase{"ACI22", 7, "22"}, ClassCase{"ARD23", 7, "23"}, ClassCase{"AMS22", 8, "22"},
    ClassCase{"ACI40", 0, "40"}, ClassCase{"ARD43", 0, "43"}, ClassCase{"ACI46", 0, "46"},
    ClassCase{"ADT46", 8, "46"}, ClassCase{"ACI99", 8, "99"}, ClassCase{"ACI47", 8, "47"},
    ClassCase{"AWR47", 7, "47"}, ClassCase{"ACI31", 8, "31"}, ClassCase{"AMS39", 8, "39"},
    ClassCase{"Aci21", 8, "21"}, ClassCase{"ACI9\x30", 0, "90"}));
// clang-format on

// The class and the status come from the first five bytes alone: what follows them (a read's
// track data, ETX and the check byte) never changes either, however much it looks like a
// status or an echo of its own.
TEST(Classes, ComeFromTheFirstFiveBytesAlone) {
    // Heads cover 'A' responses of several classes, an 'R' response and an unknown first byte.
    const QByteArray heads[] = {"ADT90", "ACI21", "AWR47", "ACL13", "R2000", "aCI90"};
    // Tails are chosen to look like statuses, ETX with a check byte, or whole responses of their
    // own.
    const QByteArray tails[] = {"2", "\x03\x41", "10", "ACI13\x03\x10", "R3000"};
    for (const QByteArray& head : heads) {
        QString statusOfHead = QStringLiteral("77");
        // The head alone gives the reference class and status each longer response must match.
        const ResponseClass classOfHead = ResponseCheck(head, statusOfHead);
        for (const QByteArray& tail : tails) {
            QString statusCode = QStringLiteral("77");
            EXPECT_EQ(ResponseCheck(head + tail, statusCode), classOfHead)
                << (head + tail).toStdString();
            EXPECT_EQ(statusCode, statusOfHead) << (head + tail).toStdString();
        }
    }
}

} // namespace
