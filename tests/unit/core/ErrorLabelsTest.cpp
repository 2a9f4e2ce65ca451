// The handlers' labels are what the logs are searched by: every label in the
// code is listed in docs/ERRORS.md, and every listed one is in use.
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <gtest/gtest.h>

namespace {
const QString kSourceDir = QStringLiteral(NIGHTFOLD_SOURCE_DIR);

QString contentsOf(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return QString::fromUtf8(file.readAll());
}

QSet<QString> allMatches(const QRegularExpression& pattern, const QString& text)
{
    QSet<QString> found;
    QRegularExpressionMatchIterator it = pattern.globalMatch(text);
    while (it.hasNext())
        found.insert(it.next().captured(1));
    return found;
}

// The first text literal handed to a handler helper, or to processError
// directly (the last resort's own label).
QSet<QString> labelsInTheCode()
{
    static const QRegularExpression call(
        QStringLiteral(R"re(\b(?:handled|handledOr|raisedThrough|processError)\s*\([^";{}]*"([^"]*)")re"));
    QSet<QString> labels;
    for (const char* folder : {"core", "agent", "sim", "settings_app"}) {
        QDirIterator it(kSourceDir + QLatin1Char('/') + QLatin1String(folder), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            labels.unite(allMatches(call, contentsOf(it.next())));
    }
    return labels;
}

// The label in double quotes that begins each row of the table.
QSet<QString> labelsInTheTable()
{
    static const QRegularExpression row(QStringLiteral(R"re(^\| "([^"]*)")re"), QRegularExpression::MultilineOption);
    return allMatches(row, contentsOf(kSourceDir + QStringLiteral("/docs/ERRORS.md")));
}

std::string sortedList(const QSet<QString>& labels)
{
    QStringList list(labels.cbegin(), labels.cend());
    list.sort();
    return ('"' + list.join(QStringLiteral("\", \"")) + '"').toStdString();
}
}  // namespace

TEST(ErrorLabels, EveryLabelInTheCodeIsListedAndEveryListedOneIsUsed)
{
    const QSet<QString> code = labelsInTheCode();
    const QSet<QString> table = labelsInTheTable();
    ASSERT_TRUE(code.contains(QStringLiteral("Schedule.Run"))) << "no handlers found below " << kSourceDir.toStdString();
    ASSERT_TRUE(table.contains(QStringLiteral("Schedule.Run"))) << "no table in docs/ERRORS.md";
    const QSet<QString> unlisted = code - table;
    const QSet<QString> unused = table - code;
    EXPECT_TRUE(unlisted.isEmpty()) << "in the code, missing from docs/ERRORS.md: " << sortedList(unlisted);
    EXPECT_TRUE(unused.isEmpty()) << "in docs/ERRORS.md, used nowhere: " << sortedList(unused);
}
