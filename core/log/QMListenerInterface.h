#pragma once

class QMBroadcasterInterface;
class QMEvent;

// Receives the events of the broadcasters it was added to.
// Old name, see docs/GLOSSARY.md: the QM prefix of the error and logging framework.
class QMListenerInterface {
public:
    virtual ~QMListenerInterface() = default;
    virtual void handleEvent(const QMEvent& event, QMBroadcasterInterface& broadcaster) = 0;
};
