// The settings file: any bytes read without a crash or a read past the end,
// and what a save writes is a complete file that reads back to the same save.
#include "model/SettingsFile.h"
#include "tests/fuzz/FuzzWorld.h"

#include "log/RuntimeError.h"
#include "model/SettingsLayout.h"
#include "platform/SystemPaths.h"

#include <QHashFunctions>
#include <algorithm>
#include <vector>

namespace {
// The directory the file meets: two managed accounts, one in capitals, as
// names match whatever their case. Which accounts are managed at all is the
// directory target's question.
void answerAccounts(FuzzWorld& world)
{
    world.answerDirectory(QStringLiteral("1 bob\n2 CAROL\n"),
                          {{QStringLiteral("bob"), QStringLiteral("name: bob\nshell: /bin/bash\n")},
                           {QStringLiteral("CAROL"), QStringLiteral("name: CAROL\nshell: /bin/bash\n")}});
}

// Every field a save writes, in order, and nothing after the last record.
bool readsCompletely(const QByteArray& bytes)
{
    SettingsReader reader(bytes);
    try {
        SettingsLayout::Contents contents;
        SettingsLayout::readContents(reader, contents);
    } catch (const DamagedFileError&) {
        return false;
    }
    return reader.bytesLeft() == 0;
}

// A new agent process reads the file with these bytes and saves at once.
QByteArray savedAfterReading(FuzzWorld& world, const QByteArray& file, bool& damaged)
{
    const auto process = world.startProcess();
    answerAccounts(world);
    world.writeSystemFile(SystemPaths::settingsFile, file);
    Methods::ReadPrefs();
    damaged = Methods::settingsFileDamaged();
    fuzzCheck(Methods::SaveSettings(true), "a save failed");
    return world.readSystemFile(SystemPaths::settingsFile);
}

// Saves already shown to read back to themselves, by a 64-bit hash. Many
// inputs save the same bytes (every file damaged at its start saves the empty
// state), and a fresh process reads the same bytes the same way, so each is
// read back once. The table is allocated once: an input that allocates more
// than it frees costs libFuzzer a leak check.
bool provenBefore(const QByteArray& saved)
{
    static std::vector<quint64> table(quint64(1) << 20);
    static size_t filled = 0;
    const quint64 hash = qHashBits(saved.constData(), size_t(saved.size()), 0x9e3779b97f4a7c15u) | 1;
    size_t slot = hash & (table.size() - 1);
    for (; table[slot] != 0; slot = (slot + 1) & (table.size() - 1)) {
        if (table[slot] == hash)
            return true;
    }
    if (++filled > table.size() / 2) {
        std::fill(table.begin(), table.end(), 0);
        filled = 1;
    }
    table[slot] = hash;
    return false;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzWorld& world = FuzzWorld::instance();
    bool damaged = false;
    const QByteArray first = savedAfterReading(world, QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)), damaged);
    fuzzCheck(readsCompletely(first), "a save wrote an incomplete file");
    if (provenBefore(first))
        return 0;

    // What was saved reads back without damage and saves the same bytes again.
    const QByteArray second = savedAfterReading(world, first, damaged);
    fuzzCheck(!damaged, "a saved file reads back as damaged");
    if (first != second)
        fuzzFailure("a save does not survive a read", QString::fromLatin1(first.toHex() + " / " + second.toHex()));
    return 0;
}
