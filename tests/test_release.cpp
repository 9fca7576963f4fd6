#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "support.h"

namespace {

std::string runScript(const std::string& cmd, int* status) {
    FILE* f = popen(cmd.c_str(), "r");
    std::string out;
    if (!f) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    const int st = pclose(f);
    *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return out;
}

// The release script looks at every package before it builds anything, and names all that are
// missing. A stand-in dpkg-query answers for the packages; a stand-in cmake leaves a mark, so
// that a check letting the script go on shows at once instead of after a build.
TEST(ReleaseScript, NamesEveryMissingPackageBeforeBuilding) {
    struct Case {
        const char* statuses;  // case arms of the stand-in dpkg-query, by package name
        const char* missing;
    };
    const Case cases[] = {
        {"g++-i686-linux-gnu|wine64) exit 1 ;;", "g++-i686-linux-gnu wine64"},
        // Removed with its configuration kept, or left half-installed, is not installed.
        {"cmake) echo 'deinstall ok config-files' ;; "
         "qemu-user) echo 'install ok half-installed' ;;",
         "cmake qemu-user"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statuses);
        TempDir dir;
        const std::string bin = dir.file("bin");
        ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
        writeFile(bin + "/dpkg-query", std::string("#!/bin/sh\ncase \"$3\" in\n") + c.statuses +
                                           "\n*) echo 'install ok installed' ;;\nesac\n");
        writeFile(bin + "/cmake", "#!/bin/sh\ntouch \"" + dir.file("cmake-ran") + "\"\nexit 1\n");
        ASSERT_EQ(chmod((bin + "/dpkg-query").c_str(), 0755), 0);
        ASSERT_EQ(chmod((bin + "/cmake").c_str(), 0755), 0);
        int status = 0;
        const std::string out = runScript(
            "PATH=\"" + bin + ":$PATH\" BUILD_ROOT=\"" + dir.file("build") +
                "\" " CORVANTH_SOURCE_DIR "/tools/release.sh \"" + dir.file("dist") + "\" 2>&1",
            &status);
        EXPECT_EQ(status, 1) << out;
        EXPECT_EQ(out, std::string("release: missing packages: ") + c.missing +
                           " (apt-get install " + c.missing + "); nothing built\n");
        struct stat st;
        EXPECT_NE(stat(dir.file("cmake-ran").c_str(), &st), 0) << "the script went on to build";
        EXPECT_NE(stat(dir.file("build").c_str(), &st), 0);
    }
}

}  // namespace
