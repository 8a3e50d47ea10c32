#pragma once

#include "timing.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

namespace bloqueur {
class CardPort;

// What one port gave when it was asked the load's first command.
enum class ProbeOutcome {
    Card,       // the echo of "?", a count line and its number lines: the card
    NoAnswer,   // nothing came in time
    NotTheCard, // something answered, not as the card does
    Missing,    // no such device
    InUse,      // held by another program: left alone, nothing sent
    NoRights,   // this user may not open it: nothing sent
    NotSerial,  // a file, a folder or a device that is no terminal: nothing sent
    Lost,       // the device failed during the question
    Cancelled,  // the search was stopped
};

// "Card", "NoAnswer"...: for the trace and for tests.
[[nodiscard]] const char *probeOutcomeName(ProbeOutcome outcome);

struct ProbeStep {
    QString port; // as it was given: "COM2" or a device path
    ProbeOutcome outcome = ProbeOutcome::NoAnswer;
};

// A search's outcome: each port tried, in order; the card's port when one answered as the
// card (it is then open).
struct ProbeReport {
    QList<ProbeStep> steps;
    QString found;

    [[nodiscard]] bool isFound() const { return !found.isEmpty(); }
    [[nodiscard]] bool isCancelled() const
    {
        return !steps.isEmpty() && steps.constLast().outcome == ProbeOutcome::Cancelled;
    }
};

// Opens device and asks "?" once, with the card's own limits. Only a port that opens gets
// the byte; the port stays open when the card answered, and is closed otherwise.
[[nodiscard]] ProbeOutcome probeCard(CardPort &port, const QString &device, const Timing &timing);

} // namespace bloqueur

Q_DECLARE_METATYPE(bloqueur::ProbeReport)
