// The account pictures a locked account shows: the stock pictures of the
// simulated machine are real TIFF and JPEG files, stamped as the agent finds
// them.
#include "tests/scenario/ScenarioFixture.h"

#include "platform/SystemPaths.h"

#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <algorithm>

namespace {
QImage onWhite(const QImage& picture)
{
    QImage drawn(picture.size(), QImage::Format_RGB32);
    drawn.fill(Qt::white);
    QPainter(&drawn).drawImage(0, 0, picture);
    return drawn;
}

// How far two pictures lie apart in an area: the mean over its pixels of the
// summed differences of red, green and blue (0 to 765).
int difference(const QImage& a, const QImage& b, const QRect& area)
{
    const QImage x = onWhite(a);
    const QImage y = onWhite(b);
    qint64 total = 0;
    for (int row = area.top(); row <= area.bottom(); ++row) {
        for (int column = area.left(); column <= area.right(); ++column) {
            const QRgb p = x.pixel(column, row);
            const QRgb q = y.pixel(column, row);
            total += qAbs(qRed(p) - qRed(q)) + qAbs(qGreen(p) - qGreen(q)) + qAbs(qBlue(p) - qBlue(q));
        }
    }
    return int(total / (qint64(area.width()) * area.height()));
}
}  // namespace

using PicturesScenario = ScenarioFixture;

// Each stock picture is the picture of one account; at 21:00 every account is
// locked and its stamped copy shows its own picture (the padlock only in the
// lower left corner), never the blank figure that stands in for a picture
// that cannot be read.
TEST_F(PicturesScenario, EveryStockPictureIsStampedAsItself)
{
    const QStringList pictures = SimulatedMachine::stockPictures();
    ASSERT_TRUE(std::any_of(pictures.cbegin(), pictures.cend(), [](const QString& p) { return p.endsWith(QLatin1String(".tif")); }));
    ASSERT_TRUE(std::any_of(pictures.cbegin(), pictures.cend(), [](const QString& p) { return p.endsWith(QLatin1String(".jpg")); }));
    QMap<QString, Rules> rules;
    setUpMachine([&](SimulatedMachine& m) {
        for (const QString& picture : pictures) {
            const QString name = QFileInfo(picture).baseName().toLower();
            m.addAccount(name, QFileInfo(picture).baseName(), QStringLiteral("/bin/bash"), picture);
            rules.insert(name, eveningRules());
        }
    });
    writeSettings(rules);
    passAt(evening(21, 0));

    const QImage blank(QStringLiteral(NIGHTFOLD_STARTUP_DIR "/Images/BlankUser.pict"));
    ASSERT_FALSE(blank.isNull());
    // Away from the padlock: the top half, and the right half below it.
    const QList<QRect> areas{QRect(0, 0, 48, 24), QRect(24, 24, 24, 24)};
    for (const QString& picture : pictures) {
        const QString name = QFileInfo(picture).baseName().toLower();
        SCOPED_TRACE(picture.toStdString());
        ASSERT_TRUE(machine.isLocked(name));
        EXPECT_EQ(recordValue(name, QStringLiteral("old_picture")), picture.toStdString());
        const QString stampedPath = QString::fromStdString(recordValue(name, QStringLiteral("picture")));
        EXPECT_EQ(stampedPath, SystemPaths::userPicturesFolder + QLatin1Char('/') + name);
        const QImage stamped(SystemPaths::resolve(stampedPath), "JPEG");
        const QImage own = QImage(SystemPaths::resolve(picture)).scaled(48, 48, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        ASSERT_FALSE(own.isNull()) << "the stock picture itself cannot be read";
        ASSERT_EQ(stamped.size(), QSize(48, 48));
        for (const QRect& area : areas) {
            EXPECT_LT(difference(stamped, own, area), 45);
            EXPECT_GT(difference(stamped, blank, area), 90);
        }
    }
}
