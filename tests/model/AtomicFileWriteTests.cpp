/*
 * Checks that replaceFileAtomically leaves nothing behind in the folder, both when the target is a
 * non-empty folder and when it is a file that doesn't exist yet.
 */
#include "Ploverkit/model/AtomicFileWrite.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ploverkit;

namespace {

// Hidden entries are listed too, so a dot-named leftover would show; "." and ".." are left out.
QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

TEST(AtomicFileWrite, FailedReplaceLeavesNoTemporaryFileBehind) {
    QTemporaryDir root;
    const QString target = root.path() + "/busy";
    ASSERT_TRUE(QDir().mkpath(target + "/inside"));

    // A non-empty folder cannot be renamed over, whoever runs the test.
    EXPECT_TRUE(replaceFileAtomically(target, "data", 0644));
    EXPECT_EQ(entries(root.path()), QStringList{"busy"});
    // The target folder's own content is untouched.
    EXPECT_EQ(entries(target), QStringList{"inside"});

    EXPECT_FALSE(replaceFileAtomically(root.path() + "/file", "data", 0644));
    QFile file(root.path() + "/file");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "data");
    EXPECT_EQ(entries(root.path()), (QStringList{"busy", "file"}));
}
