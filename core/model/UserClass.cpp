#include "model/UserClass.h"

#include "base/StringStuff.h"
#include "base/TextCompare.h"
#include "platform/BoundedRead.h"
#include "platform/SystemPaths.h"

#include <QPainter>
#include <utility>

namespace {
std::function<QImage()>& applicationPicture()
{
    static std::function<QImage()> picture;
    return picture;
}

// The length of the line end at i (CR, LF or CR LF); 0 when none is there.
qsizetype lineEndAt(QStringView text, qsizetype i)
{
    if (text[i] == u'\n')
        return 1;
    if (text[i] != u'\r')
        return 0;
    return i + 1 < text.size() && text[i + 1] == u'\n' ? 2 : 1;
}

QStringView withoutLeadingWhiteSpace(QStringView text)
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
    QString key;
    QString value;
    bool open = false;  // a property whose value may go on
    const auto store = [&] {
        if (!open)
            return;
        open = false;
        // Of a key that occurs twice the first stays: neither can be trusted,
        // and the record is not acted on.
        if (!Properties->add(key, value) && Damage.isEmpty())
            Damage = QStringLiteral("the key ") + StringStuff::Quote(key) + QStringLiteral(" occurs twice");
    };
    // Line by line, each with the line end that closed the one before it: a
    // folded value gets its own line breaks back.
    const QStringView text(recordText);
    QStringView endBefore;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && lineEndAt(text, end) == 0)
            ++end;
        const QStringView line = text.mid(start, end - start);
        const QStringView lineEnd = end < text.size() ? text.mid(end, lineEndAt(text, end)) : QStringView();
        start = end + lineEnd.size();
        const QStringView endBeforeThis = std::exchange(endBefore, lineEnd);
        if (line.startsWith(u'\t')) {
            if (!open) {
                if (Damage.isEmpty())
                    Damage = QStringLiteral("a continued value follows no property");
                continue;
            }
            value += endBeforeThis;
            value += line.mid(1);
            continue;
        }
        store();
        if (line.isEmpty())
            continue;
        // The text before the first colon and after it; a line without one
        // stores the empty text under the empty key.
        const qsizetype colon = line.indexOf(u':');
        key = colon < 0 ? QString() : line.left(colon).toString();
        value = colon < 0 ? QString() : withoutLeadingWhiteSpace(line.mid(colon + 1)).toString();
        open = true;
    }
    store();

    // Keys are matched case-blind, and each occurs once.
    RealName = Properties->valueOr(QStringLiteral("realname"));
    Picture = Properties->valueOr(QStringLiteral("picture"));
    PasswordHint = Properties->valueOr(QStringLiteral("hint"));
    UID = Properties->valueOr(QStringLiteral("uid"));
    GID = Properties->valueOr(QStringLiteral("gid"));
    Name = Properties->valueOr(QStringLiteral("name"));
    Shell = Properties->valueOr(QStringLiteral("shell"));
    if (Properties->has(QStringLiteral("home"))) {
        Home = Properties->value(QStringLiteral("home"));
        if (!Home.endsWith(QLatin1Char('/')))
            Home += QLatin1Char('/');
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
