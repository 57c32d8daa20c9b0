// glim_rc as the build runs it: status, messages, and the files it writes or leaves alone.
#include "rc_test_support.h"

#include <stdio.h>
#include <sys/wait.h>

namespace
{

class RcToolTest : public RcScratch
{
  protected:
    // Runs glim_rc with the given arguments; returns its exit status, stderr in errors_.
    int Run(const std::string& args)
    {
        std::string command = std::string(GLIM_RC_TOOL) + " " + args + " 2>" + Path("stderr.txt");
        int status = system(command.c_str());
        errors_ = ReadWholeFile(Path("stderr.txt"));
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string errors_;
};

TEST_F(RcToolTest, WritesTheSourceAndItsDependencies)
{
    std::string bmp(58, '\0');
    bmp[0] = 'B';
    bmp[1] = 'M';
    Write("pics/flare.bmp", bmp);
    Write("ids.h", "#define IDM_GO 40004\n");
    Write("app.rc", "#include \"ids.h\"\n"
                    "TEX_FLARE BITMAP \"pics\\\\flare.bmp\"\n"
                    "ACCEL ACCELERATORS { \"g\", IDM_GO, ALT, SHIFT }\n");
    ASSERT_EQ(Run(Path("app.rc") + " " + Path("out.cpp") + " --depfile " + Path("out.d")), 0)
        << errors_;
    EXPECT_EQ(errors_, Path("app.rc") + ":3: warning: SHIFT or CONTROL used without VIRTKEY\n");
    std::string source = ReadWholeFile(Path("out.cpp"));
    EXPECT_NE(source.find("\"TEX_FLARE\""), std::string::npos);
    EXPECT_NE(source.find("PlatformRegisterResources"), std::string::npos);
    EXPECT_EQ(ReadWholeFile(Path("out.d")), Path("out.cpp") + ": \\\n  " + Path("app.rc") +
                                                " \\\n  " + Path("ids.h") + " \\\n  " +
                                                Path("pics/flare.bmp") + "\n");
}

TEST_F(RcToolTest, AnErrorStopsWithFileAndLineAndWritesNothing)
{
    Write("bad.rc", "M MENU\nBEGIN\n  MENUITEM \"x\", 1, BOLD\nEND\n");
    Write("out.cpp", "stale output of an earlier run\n");
    EXPECT_EQ(Run(Path("bad.rc") + " " + Path("out.cpp") + " --depfile " + Path("out.d")), 1);
    EXPECT_EQ(errors_, Path("bad.rc") + ":3: unknown menu option 'BOLD'\n");
    EXPECT_FALSE(std::filesystem::exists(Path("out.cpp")));
    EXPECT_FALSE(std::filesystem::exists(Path("out.d")));

    EXPECT_EQ(Run(Path("absent.rc") + " " + Path("out.cpp")), 1);
    EXPECT_EQ(errors_, Path("absent.rc") + ": cannot open the resource script\n");
}

TEST_F(RcToolTest, BadArgumentsPrintUsage)
{
    EXPECT_EQ(Run(""), 2);
    EXPECT_EQ(Run(Path("a.rc")), 2);
    EXPECT_EQ(Run("--frob " + Path("a.rc") + " " + Path("b.cpp")), 2);
    EXPECT_NE(errors_.find("usage: glim_rc"), std::string::npos);
}

} // namespace
