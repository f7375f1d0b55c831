/*
 * Checks how a write command line is taken apart. The member text is everything after the line's
 * first character. The shift code is derived from that text. The fields are the comma-separated
 * pieces after its first nine characters.
 */
#include "launch/internal/command_line.h"

#include <gtest/gtest.h>

namespace {

struct WriteCase {
    const char* commandLine;
    const char* memberText;
    const char* shift;
    QStringList fields;
};

class WriteArguments : public testing::TestWithParam<WriteCase> {};

TEST_P(WriteArguments, DeriveCodeShiftAndFields) {
    const WriteCase& c = GetParam();
    const QString line = QString::fromUtf8(c.commandLine);
    const QString member = MemberTextOf(line);
    EXPECT_EQ(member, QString::fromUtf8(c.memberText));
    EXPECT_EQ(CustomerCodeShiftOf(member), QString::fromUtf8(c.shift));
    EXPECT_EQ(CommandFieldsOf(line), c.fields);
}

// In these cases the shift is "2" when the member text, spaces trimmed, has ten characters, and
// "0" otherwise. "1234567890" gives the single field "0", and a text of nine characters or fewer
// gives no fields.
INSTANTIATE_TEST_SUITE_P(
    Cases, WriteArguments,
    testing::Values(
        WriteCase{"w", "", "0", {}}, WriteCase{"w12345678", "12345678", "0", {}},
        WriteCase{"w1234567890", "1234567890", "2", {"0"}},
        // Blanks are trimmed before counting; the code keeps them.
        WriteCase{"w 1234567890 ", " 1234567890 ", "2", {"90 "}},
        // Tabs are not blanks: they count.
        WriteCase{"w\t12345678", "\t12345678", "0", {}},
        WriteCase{"w\t12345678\t", "\t12345678\t", "2", {"\t"}},
        WriteCase{"w123456789a,b,,c", "123456789a,b,,c", "0", {"a", "b", "", "c"}},
        WriteCase{"w123456789,", "123456789,", "2", {"", ""}},
        WriteCase{"wコード一二三四五六七,名前", "コード一二三四五六七,名前", "0", {"七", "名前"}}));

} // namespace
