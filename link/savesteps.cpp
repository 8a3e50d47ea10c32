#include "savesteps.h"

#include "frames.h"

namespace bloqueur {

namespace {

void send(QList<SaveStep> &steps, char byte, Timing::Ms pause)
{
    steps.append({SaveStep::Kind::Send, byte, pause});
}

// "Z", "F", "G" and "O": the letter, its pause, its echo.
void sendCommand(QList<SaveStep> &steps, char letter, const Timing &t)
{
    send(steps, letter, t.afterCommand);
    steps.append({SaveStep::Kind::AwaitEcho, letter, Timing::Ms(0)});
}

void pause(QList<SaveStep> &steps, Timing::Ms ms)
{
    steps.append({SaveStep::Kind::Pause, 0, ms});
}

} // namespace

QList<SaveStep> saveSteps(const SaveRequest &request, const Timing &t)
{
    QList<SaveStep> steps;
    send(steps, 'K', Timing::Ms(0));
    steps.append({SaveStep::Kind::AwaitEcho, 'K', Timing::Ms(0)});

    for (const QString &number : request.numbers) {
        send(steps, 'N', t.afterFrameOpen);
        for (char byte : wireNumber(number))
            send(steps, byte, t.afterDataByte);
        send(steps, 'M', t.afterCommand);
    }

    sendCommand(steps, 'Z', t);
    pause(steps, t.afterEcho);

    sendCommand(steps, 'F', t);
    pause(steps, t.afterEcho);
    for (char digit : modeText(request.modeWord))
        send(steps, digit, t.afterDataByte);

    sendCommand(steps, 'G', t);
    pause(steps, t.afterEcho);

    if (request.resetCounter)
        sendCommand(steps, 'O', t);
    return steps;
}

int sentBytes(const QList<SaveStep> &steps)
{
    int bytes = 0;
    for (const SaveStep &step : steps)
        bytes += step.kind == SaveStep::Kind::Send ? 1 : 0;
    return bytes;
}

} // namespace bloqueur
