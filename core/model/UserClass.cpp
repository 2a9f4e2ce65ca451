#include "model/UserClass.h"

#include "base/StringStuff.h"
#include "base/TextCompare.h"
#include "platform/BoundedRead.h"
#include "platform/SystemPaths.h"

#include <QPainter>

namespace {
std::function<QImage()>& applicationPicture()
{
    static std::function<QImage()> picture;
    return picture;
}

struct RecordLine {
    QString text;
    QString end;  // the line end that closed it: CR, LF, CR LF, or none for the last
};

// The record's lines with the line end each had: a folded value gets its own
// line breaks back.
QList<RecordLine> recordLines(const QString& text)
{
    QList<RecordLine> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\r' && text[i] != u'\n')
            continue;
        const qsizetype endLength = text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n' ? 2 : 1;
        lines.append({text.mid(start, i - start), text.mid(i, endLength)});
        i += endLength - 1;
        start = i + 1;
    }
    if (start < text.size())
        lines.append({text.mid(start), QString()});
    return lines;
}

QString withoutLeadingWhiteSpace(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    return text.mid(i);
}

QImage drawnAt48(const QImage& source)
{
    QImage picture(48, 48, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(0, 0, 48, 48), source);
    return picture;
}

// A path the user chose: read within a bounded time and size (a stalled
// network volume must not hold up the pass), then drawn from memory.
QImage loaded(const QString& systemPath)
{
    if (systemPath.isEmpty())
        return {};
    const std::optional<QByteArray> bytes = BoundedRead::file(SystemPaths::resolve(systemPath));
    QImage image;
    if (bytes)
        image.loadFromData(*bytes);
    return image;
}
}  // namespace

UserClass::UserClass(const QString& recordText)
{
    Properties.emplace();
    const QString colon = QStringLiteral(":");
    QString key;
    QString value;
    bool open = false;  // a property whose value may go on
    const auto store = [&] {
        if (!open)
            return;
        open = false;
        if (Properties->has(key)) {
            if (Damage.isEmpty())
                Damage = QStringLiteral("the key ") + StringStuff::Quote(key) + QStringLiteral(" occurs twice");
            return;  // the first stays: neither can be trusted, and the record is not acted on
        }
        Properties->set(key, value);
    };
    const QList<RecordLine> lines = recordLines(recordText);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i].text;
        if (line.startsWith(u'\t')) {
            if (!open) {
                if (Damage.isEmpty())
                    Damage = QStringLiteral("a continued value follows no property");
                continue;
            }
            value += lines[i - 1].end + line.mid(1);
            continue;
        }
        store();
        if (line.isEmpty())
            continue;
        key = StringStuff::GetBefore(line, colon);
        value = withoutLeadingWhiteSpace(StringStuff::GetAfter(line, colon));
        open = true;
    }
    store();

    for (const auto& [name, text] : Properties->entries()) {
        if (TextCompare::same(name, QStringLiteral("realname")))
            RealName = text;
        else if (TextCompare::same(name, QStringLiteral("picture")))
            Picture = text;
        else if (TextCompare::same(name, QStringLiteral("hint")))
            PasswordHint = text;
        else if (TextCompare::same(name, QStringLiteral("uid")))
            UID = text;
        else if (TextCompare::same(name, QStringLiteral("gid")))
            GID = text;
        else if (TextCompare::same(name, QStringLiteral("name")))
            Name = text;
        else if (TextCompare::same(name, QStringLiteral("shell")))
            Shell = text;
        else if (TextCompare::same(name, QStringLiteral("home")))
            Home = text.endsWith(QLatin1Char('/')) ? text : text + QLatin1Char('/');
    }
}

QString UserClass::GetValue(const QString& key) const
{
    return Properties ? Properties->valueOr(key) : QString();
}

QString UserClass::truncatedName() const
{
    // Eight characters, never half of a surrogate pair.
    qsizetype end = 0;
    for (int characters = 0; characters < 8 && end < Name.size(); ++characters)
        end += Name[end].isHighSurrogate() && end + 1 < Name.size() && Name[end + 1].isLowSurrogate() ? 2 : 1;
    return Name.left(end);
}

QImage UserClass::GetPicture()
{
    // The stamped copy is ours; draw the account's own picture instead.
    if (Properties && Properties->has(QStringLiteral("old_picture")) && TextCompare::contains(Picture, QStringLiteral("Nightfold")))
        Picture = Properties->value(QStringLiteral("old_picture"));

    const QImage own = loaded(Picture);
    if (!own.isNull())
        return drawnAt48(own);

    if (applicationPicture())
        return applicationPicture()();

    const QImage blank = loaded(SystemPaths::programFolder() + QStringLiteral("/Images/BlankUser.pict"));
    if (!blank.isNull())
        return drawnAt48(blank);
    QImage tiny(1, 1, QImage::Format_Mono);
    tiny.fill(0);
    return tiny;
}

QImage UserClass::ScaledPicture()
{
    QImage picture(32, 32, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(0, 0, 32, 32), GetPicture(), QRect(0, 0, 48, 48));
    return picture;
}

void UserClass::setApplicationPicture(std::function<QImage()> picture) { applicationPicture() = std::move(picture); }
