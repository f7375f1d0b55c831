#include "platform/argument_text.h"

#include <gtest/gtest.h>

namespace {

struct TailCase {
    const char* commandLine;
    const char* tail;
};

// Windows hands over one command line; the program path is cut off it as the C runtime
// does, and the rest keeps the caller's blanks and quotes.
class CommandLineTail : public testing::TestWithParam<TailCase> {};

TEST_P(CommandLineTail, IsWhatFollowsTheProgramPath) {
    EXPECT_EQ(commandLineTail(QString::fromUtf8(GetParam().commandLine)),
              QString::fromUtf8(GetParam().tail));
}

INSTANTIATE_TEST_SUITE_P(
    WindowsQuoting, CommandLineTail,
    testing::Values(TailCase{"devodiv.exe o", "o"}, TailCase{"devodiv.exe", ""}, TailCase{"", ""},
                    TailCase{R"("C:\Program Files\devodiv\devodiv.exe" w00012345)", "w00012345"},
                    // Blanks inside and after the customer code are the caller's.
                    TailCase{"devodiv.exe \t w 1234567890 ", "w 1234567890 "},
                    TailCase{R"(devodiv.exe w"a  b" c)", R"(w"a  b" c)"},
                    // Quotes only toggle inside the path; there are no escapes in it.
                    TailCase{R"("C:\a b"\devodiv.exe x)", "x"},
                    TailCase{R"(C:\a\"b c"\devodiv.exe r)", "r"},
                    TailCase{R"("C:\unclosed quote o)", ""},
                    TailCase{"devodiv.exe wコード,名前", "wコード,名前"}));

// Windows takes the raw command line instead (tests/windows/jobs_test.sh runs it).
#ifndef Q_OS_WIN
TEST(ProcessArgumentText, JoinsTheArgumentsAfterTheProgramWithSingleBlanks) {
    char program[] = "devodiv";
    char job[] = "w0001";
    char fields[] = "a,b";
    char qtOption[] = "-platform";
    char* withArguments[] = {program, job, fields, qtOption, nullptr};
    char* alone[] = {program, nullptr};

    EXPECT_EQ(processArgumentText(4, withArguments), QStringLiteral("w0001 a,b -platform"));
    EXPECT_EQ(processArgumentText(1, alone), QString());
}
#endif

} // namespace
