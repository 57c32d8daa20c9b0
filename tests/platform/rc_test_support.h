// A scratch folder for the resource-compiler tests: scripts and pictures written there
// are read back by the compiler, in process or as the glim_rc program.
#ifndef RC_TEST_SUPPORT_H
#define RC_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "rc_script.h"

inline std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class RcScratch : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        std::string templ = std::string(GLIM_BINARY_DIR) + "/rc_scratch_XXXXXX";
        ASSERT_NE(mkdtemp(&templ[0]), nullptr);
        dir_ = templ;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    void Write(const std::string& name, const std::string& text)
    {
        std::filesystem::create_directories(std::filesystem::path(Path(name)).parent_path());
        std::ofstream(Path(name), std::ios::binary) << text;
    }

    // Writes script.rc and reads it; the error (if any) goes to error_.
    bool Compile(const std::string& text, RcScript* script)
    {
        Write("script.rc", text);
        error_.clear();
        return RcReadScript(Path("script.rc"), {}, script, &error_);
    }

    std::string dir_;
    std::string error_;
};

#endif
