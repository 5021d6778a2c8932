/*
 * Exercises EnsureRuntimeFolder against a real file system and the real process environment. The
 * fixture works out the one path the fallback folder gets under TMPDIR, so a case can put a
 * folder, link or file there before the call. A usable folder ends with mode 0700 and its path in
 * XDG_RUNTIME_DIR; a refusal returns false and leaves the variable unset. Since the environment is
 * shared by the whole process, cases must not run in parallel threads.
 */
#include "app/shell/runtime_folder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tq {
namespace {

// Each case runs with its own temporary folder as TMPDIR and no XDG_RUNTIME_DIR;
// the process environment is put back afterwards.
class RuntimeFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        savedTmp = qgetenv("TMPDIR");
        savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        // An empty value and an unset variable both read back as empty, so this flag tells
        // TearDown which one to restore.
        hadRuntime = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
        qputenv("TMPDIR", QFile::encodeName(temp.path()));
        qunsetenv("XDG_RUNTIME_DIR");
        folder = QFile::encodeName(temp.path()) + "/runtime-" + getpwuid(geteuid())->pw_name;
    }
    void TearDown() override {
        if (savedTmp.isEmpty()) qunsetenv("TMPDIR");
        else qputenv("TMPDIR", savedTmp);
        if (hadRuntime) qputenv("XDG_RUNTIME_DIR", savedRuntime);
        else qunsetenv("XDG_RUNTIME_DIR");
    }
    mode_t ModeOf(const QByteArray& path) {
        // lstat looks at the entry itself, so a link would not pass off its target's mode as its
        // own.
        struct stat st {};
        EXPECT_EQ(lstat(path.constData(), &st), 0);
        return st.st_mode & 0777;
    }
    QTemporaryDir temp;
    QByteArray savedTmp, savedRuntime, folder;
    bool hadRuntime = false;
};

TEST_F(RuntimeFolderTest, MakesAPrivateFolderWhenNoneIsSet) {
    EXPECT_TRUE(EnsureRuntimeFolder());
    EXPECT_EQ(qgetenv("XDG_RUNTIME_DIR"), folder);
    EXPECT_TRUE(QDir(QString::fromLocal8Bit(folder)).exists());
    EXPECT_EQ(ModeOf(folder), 0700u);
}

TEST_F(RuntimeFolderTest, KeepsAFolderAlreadySet) {
    qputenv("XDG_RUNTIME_DIR", "/somewhere/else");
    EXPECT_TRUE(EnsureRuntimeFolder());
    EXPECT_EQ(qgetenv("XDG_RUNTIME_DIR"), QByteArray("/somewhere/else"));
    // A preset value also means nothing is created at the fallback path.
    EXPECT_FALSE(QFile::exists(QString::fromLocal8Bit(folder)));
}

TEST_F(RuntimeFolderTest, TightensAnOwnFolderOpenToOthers) {
    ASSERT_EQ(mkdir(folder.constData(), 0755), 0);
    // The umask can strip bits from mkdir's mode; chmod makes it exactly 0755, so there is
    // something to tighten.
    ASSERT_EQ(chmod(folder.constData(), 0755), 0);
    EXPECT_TRUE(EnsureRuntimeFolder());
    EXPECT_EQ(ModeOf(folder), 0700u);
    EXPECT_EQ(qgetenv("XDG_RUNTIME_DIR"), folder);
}

TEST_F(RuntimeFolderTest, RefusesALinkOrAFileInItsPlace) {
    // A link planted under the folder's name (to a folder that would pass every
    // other check) and a plain file: neither is used, the environment stays unset.
    QTemporaryDir target;
    ASSERT_EQ(symlink(QFile::encodeName(target.path()).constData(), folder.constData()), 0);
    EXPECT_FALSE(EnsureRuntimeFolder());
    EXPECT_FALSE(qEnvironmentVariableIsSet("XDG_RUNTIME_DIR"));
    // Removes only the link, which frees the name for the plain file below.
    ASSERT_EQ(unlink(folder.constData()), 0);

    QFile file(QString::fromLocal8Bit(folder));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_FALSE(EnsureRuntimeFolder());
    EXPECT_FALSE(qEnvironmentVariableIsSet("XDG_RUNTIME_DIR"));
}

TEST_F(RuntimeFolderTest, RefusesAFolderOfAnotherUser) {
    if (geteuid() != 0) GTEST_SKIP() << "handing a folder to another user needs root";
    // The mode is already 0700, so the owner is the only thing left to refuse.
    ASSERT_EQ(mkdir(folder.constData(), 0700), 0);
    ASSERT_EQ(chown(folder.constData(), 65534, 65534), 0);
    EXPECT_FALSE(EnsureRuntimeFolder());
    EXPECT_FALSE(qEnvironmentVariableIsSet("XDG_RUNTIME_DIR"));
}

} // namespace
} // namespace tq
