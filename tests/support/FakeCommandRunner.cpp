/*
 * Fakes the shell. Every runner that the factory makes forwards its command line to the one
 * FakeShell, which records the line and answers from responders matched by prefix in list order.
 * answer adds a responder at the end of that list and answerFirst adds it at the front.
 */
#include "tests/support/FakeCommandRunner.h"

void FakeShell::answer(const QString& commandPrefix, const QString& output)
{
    m_responders.append({commandPrefix, [output](const QString&) { return output; }});
}

void FakeShell::answer(const QString& commandPrefix, Responder responder)
{
    m_responders.append({commandPrefix, std::move(responder)});
}

void FakeShell::answerFirst(const QString& commandPrefix, Responder responder)
{
    m_responders.prepend({commandPrefix, std::move(responder)});
}

QString FakeShell::run(const QString& commandLine)
{
    commands.append(commandLine);
    for (const auto& [prefix, responder] : m_responders) {
        if (commandLine.startsWith(prefix))
            return responder(commandLine);
    }
    // A line that no responder matches gets a shell-style message naming its first word: "foo -x"
    // gives "sh: 1: foo: not found".
    return QStringLiteral("sh: 1: %1: not found\n").arg(commandLine.section(QLatin1Char(' '), 0, 0));
}

CommandRunner::Factory FakeShell::factory()
{
    return [this]() { return std::make_unique<FakeCommandRunner>(*this); };
}
