#include "model/ReservedSave.h"
#include "tests/support/QStringPrinter.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
ino_t inodeOf(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

class ReservedSaveTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("nightfold.conf"));
    const QString spare = ReservedSave::spareOf(file);
    const QString outgoing = file + QStringLiteral(".outgoing");
};
}  // namespace

// The spare's blocks take each save and the old file's become the spare:
// none is given back to a disk someone else is filling.
TEST_F(ReservedSaveTest, EachSaveGoesIntoTheSpareAndTheOldFileBecomesTheSpare)
{
    ReservedSave::write(file, "first save");
    EXPECT_EQ(contentOf(file), QByteArray("first save"));
    EXPECT_EQ(contentOf(spare), QByteArray(10, '\0'));

    for (const QByteArray& next : {QByteArray("second"), QByteArray("third, longer save")}) {
        const ino_t oldFile = inodeOf(file);
        const ino_t oldSpare = inodeOf(spare);
        ReservedSave::write(file, next);
        EXPECT_EQ(contentOf(file), next);
        EXPECT_EQ(inodeOf(file), oldSpare);
        EXPECT_EQ(inodeOf(spare), oldFile);
        EXPECT_FALSE(QFile::exists(outgoing));
    }
    // Both hold the rules: the owner's alone, after every rotation.
    for (const QString& path : {file, spare}) {
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u) << path.toStdString();
    }
}

// A save killed between its two renames leaves the old file under its
// outgoing name: the next save makes it the spare, or drops it when it is the
// file itself (killed before the first rename).
TEST_F(ReservedSaveTest, WhatAKilledSaveLeftIsPutRight)
{
    ReservedSave::write(file, "saved");
    ASSERT_TRUE(QFile::rename(spare, outgoing));
    const ino_t leftOver = inodeOf(outgoing);
    ReservedSave::write(file, "next");
    EXPECT_EQ(contentOf(file), QByteArray("next"));
    EXPECT_EQ(inodeOf(file), leftOver);
    EXPECT_FALSE(QFile::exists(outgoing));

    ASSERT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(outgoing).constData()), 0);
    ReservedSave::write(file, "after that");
    EXPECT_EQ(contentOf(file), QByteArray("after that"));
    EXPECT_FALSE(QFile::exists(outgoing));
    EXPECT_NE(inodeOf(spare), inodeOf(file));
}

// Whatever stands at the spare's name that is not the agent's alone (a link,
// a file known by another name) is never written through.
TEST_F(ReservedSaveTest, ASpareThatIsNotOursAloneIsNeverWrittenThrough)
{
    const QString other = dir.filePath(QStringLiteral("other"));
    writeFile(other, "someone's file");
    ASSERT_TRUE(QFile::link(other, spare));
    ReservedSave::write(file, "saved");
    EXPECT_EQ(contentOf(file), QByteArray("saved"));
    EXPECT_EQ(contentOf(other), QByteArray("someone's file"));

    ASSERT_TRUE(QFile::remove(spare));
    ASSERT_EQ(::link(QFile::encodeName(other).constData(), QFile::encodeName(spare).constData()), 0);
    ReservedSave::write(file, "saved again");
    EXPECT_EQ(contentOf(file), QByteArray("saved again"));
    EXPECT_EQ(contentOf(other), QByteArray("someone's file"));
}
