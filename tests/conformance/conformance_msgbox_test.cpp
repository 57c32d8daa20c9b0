// Message boxes answered by a script: each answer comes back as the documented identifier of
// the button, and the boxes are answered in the order they are asked. Our platform only: the
// answers come from PLATFORM_SCRIPT (tests/conformance/msgbox.script), which this program is
// started with; another implementation has no such script.
#include "conformance.h"

namespace
{

struct BoxCase
{
    const char* name;
    UINT type;
    int expected; // the script's answers, in the order of this table
};

const BoxCase kBoxes[] = {
    {"OkOk", MB_OK, IDOK},
    {"OkCancelCancel", MB_OKCANCEL | MB_ICONERROR, IDCANCEL},
    {"YesNoNo", MB_YESNO, IDNO},
    {"YesNoCancelYes", MB_YESNOCANCEL | MB_ICONQUESTION, IDYES},
    {"RetryCancelRetry", MB_RETRYCANCEL, IDRETRY},
    {"AbortRetryIgnoreIgnore", MB_ABORTRETRYIGNORE, IDIGNORE},
    {"AbortRetryIgnoreAbort", MB_ABORTRETRYIGNORE, IDABORT},
};

} // namespace

TEST(ConfMessageBoxTest, ScriptedAnswersComeBackAsTheirButtons)
{
    for (const BoxCase& c : kBoxes)
        EXPECT_EQ(MessageBoxA(NULL, c.name, "Conformance", c.type), c.expected) << c.name;
}
